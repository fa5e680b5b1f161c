"""The test homeserver's set-up, shared by the test harness and the demo deployment:
Synapse from PyPI in a cached virtual environment, its configuration (SQLite, JWT login,
delayed events, custom profile fields) and one application service per bridge."""
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.request

SYNAPSE_VERSION = "1.163.2"
SERVER_NAME = "ravlen.test"
START_LIMIT_S = 180
BRIDGES = ("telegram", "whatsapp", "instagram")


def step(text):
    print(f"==> {text}", flush=True)


def fail(text):
    print(f"run-with-homeserver: {text}", file=sys.stderr, flush=True)
    sys.exit(1)


def cache_root():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "ravlen")


def ensure_synapse():
    venv = os.path.join(cache_root(), f"synapse-{SYNAPSE_VERSION}")
    python = os.path.join(venv, "bin", "python")
    marker = os.path.join(venv, ".installed")
    if os.path.exists(marker):
        return python
    step(f"installing the test homeserver (Synapse {SYNAPSE_VERSION}) into {venv}")
    shutil.rmtree(venv, ignore_errors=True)
    os.makedirs(cache_root(), exist_ok=True)
    # Debian's own interpreter: a python from elsewhere on PATH may lack venv or headers.
    interpreter = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
    subprocess.run([interpreter, "-m", "venv", venv], check=True)
    pip = [python, "-m", "pip", "install", "--quiet", "--disable-pip-version-check"]
    for attempt in range(3):
        result = subprocess.run(pip + [f"matrix-synapse[jwt]=={SYNAPSE_VERSION}"])
        if result.returncode == 0:
            break
        time.sleep(5 * (attempt + 1))
    else:
        shutil.rmtree(venv, ignore_errors=True)
        fail("could not install Synapse from PyPI")
    open(marker, "w").close()
    return python


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_config(folder, port, shared_secret, jwt_secret, appservices):
    data = os.path.join(folder, "data")
    os.makedirs(data, exist_ok=True)
    log_config = os.path.join(folder, "log.yaml")
    with open(log_config, "w") as f:
        f.write(
            "version: 1\n"
            "formatters: {plain: {format: '%(asctime)s %(levelname)s %(name)s: %(message)s'}}\n"
            f"handlers: {{file: {{class: logging.FileHandler, formatter: plain, filename: {json.dumps(os.path.join(folder, 'homeserver.log'))}}}}}\n"
            "root: {level: WARNING, handlers: [file]}\n"
            "disable_existing_loggers: false\n"
        )
    generous = {"per_second": 10000, "burst_count": 100000}
    config = {
        "server_name": SERVER_NAME,
        "public_baseurl": f"http://127.0.0.1:{port}/",
        "pid_file": os.path.join(folder, "homeserver.pid"),
        "listeners": [{
            "port": port, "bind_addresses": ["127.0.0.1"], "type": "http", "tls": False,
            "x_forwarded": False, "resources": [{"names": ["client", "media"], "compress": False}],
        }],
        "database": {"name": "sqlite3", "args": {"database": os.path.join(data, "homeserver.db")}},
        "log_config": log_config,
        "media_store_path": os.path.join(data, "media"),
        "signing_key_path": os.path.join(data, "signing.key"),
        "report_stats": False,
        "enable_metrics": False,
        "trusted_key_servers": [],
        "suppress_key_server_warning": True,
        "federation_domain_whitelist": [],
        "registration_shared_secret": shared_secret,
        "enable_registration": False,
        "jwt_config": {"enabled": True, "secret": jwt_secret, "algorithm": "HS256", "subject_claim": "sub"},
        "max_event_delay_duration": "24h",
        "experimental_features": {"msc4133_enabled": True},
        "presence": {"enabled": True},
        "url_preview_enabled": False,
        "app_service_config_files": appservices,
        "rc_message": generous, "rc_registration": generous, "rc_login": {
            "address": generous, "account": generous, "failed_attempts": generous},
        "rc_joins": {"local": generous, "remote": generous},
        "rc_invites": {"per_room": generous, "per_user": generous, "per_issuer": generous},
        "rc_admin_redaction": generous, "rc_3pid_validation": generous,
        "rc_media_create": generous, "rc_presence": {"per_user": generous},
        "rc_delayed_event_mgmt": generous, "rc_room_creation": generous, "rc_reports": generous,
        "rc_joins_per_room": generous,
        # Tests poll the user directory and profiles until a change shows; the defaults
        # (200 and 500 requests a user) run out under a parallel run.
        "rc_user_directory": generous, "rc_profile": generous,
    }
    path = os.path.join(folder, "homeserver.yaml")
    with open(path, "w") as f:
        json.dump(config, f, indent=1)   # JSON is YAML
    return path


def write_appservices(folder):
    """One registration per bridge, so tests can play each bridge's bot and ghosts."""
    paths, tokens = [], {}
    for bridge in BRIDGES:
        as_token, hs_token = secrets.token_hex(16), secrets.token_hex(16)
        registration = {
            "id": f"{bridge}-bridge",
            "url": None,
            "as_token": as_token,
            "hs_token": hs_token,
            # "=" cannot be a sender's localpart; the bot is a user of the namespace instead.
            "sender_localpart": f"{bridge}bridge",
            "namespaces": {
                "users": [{"exclusive": True, "regex": f"@{bridge}=.*:{SERVER_NAME.replace('.', '[.]')}"}],
                "aliases": [], "rooms": [],
            },
            "rate_limited": False,
        }
        path = os.path.join(folder, f"{bridge}.yaml")
        with open(path, "w") as f:
            json.dump(registration, f, indent=1)
        paths.append(path)
        tokens[bridge] = as_token
    return paths, tokens


def register_bridge_bots(url, tokens):
    """Each bridge's bot, made by its application service, so tests can act as it."""
    for bridge, token in tokens.items():
        body = json.dumps({"type": "m.login.application_service", "username": f"{bridge}=bot"}).encode()
        request = urllib.request.Request(url + "/_matrix/client/v3/register", data=body, method="POST",
                                         headers={"Content-Type": "application/json", "Authorization": f"Bearer {token}"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            if answer.status != 200:
                fail(f"could not make the {bridge} bridge bot: {answer.status}")


def wait_until_up(process, url, log_path):
    deadline = time.monotonic() + START_LIMIT_S
    while time.monotonic() < deadline:
        if process.poll() is not None:
            break
        try:
            with urllib.request.urlopen(url + "/_matrix/client/versions", timeout=2) as answer:
                if answer.status == 200:
                    return
        except OSError:
            pass
        time.sleep(0.3)
    tail = ""
    if os.path.exists(log_path):
        with open(log_path) as f:
            tail = "".join(f.readlines()[-30:])
    fail(f"the homeserver did not come up in {START_LIMIT_S} s\n{tail}")




def stop_server(process):
    """Ends the server's whole session: TERM, then KILL after 20 s."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=20)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class Ended(Exception):
    """A TERM or HUP arrived: the run ends the ordinary way, its servers stopped."""


def end_on_signals():
    def raise_ended(number, _frame):
        raise Ended(number)
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, raise_ended)
