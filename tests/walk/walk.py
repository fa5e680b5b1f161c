#!/usr/bin/env python3
"""Walks the real program as a user does: build/RavlenChat with its data/libapp.so, signed in to
the demo deployment on a real homeserver, under Xvfb with a window manager, driven by real input
events (xdotool through XTEST).

Usage: walk.py --build DIR [--out DIR] (--table [--only NAME...] | --random N [--seed S] [--seconds T])

--table walks the steps of steps.py; --random sends N seeded random clicks, keys, wheel turns and
resizes over the window, bounded by T seconds. After each step (or every few random events) the
program must be alive; the screen is kept as DIR/NN-name.png (default out: BUILD/walk/<mode>).
A sanitizer report in the program's output fails the walk too.
"""
import argparse
import importlib.machinery
import json
import os
import random
import shutil
import signal
import subprocess
import types
import sys
import threading
import time
import http.server

here = os.path.dirname(os.path.realpath(__file__))
top = os.path.realpath(os.path.join(here, "..", ".."))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(top, "tests", "support", "homeserver"))

import steps as table  # noqa: E402
import xgrab  # noqa: E402
from synapse_env import (SERVER_NAME, ensure_synapse, free_port, register_bridge_bots,  # noqa: E402
                         stop_server, wait_until_up, write_appservices, write_config)

SCREEN = (1600, 1000)
NOBODY, NOBODY_GROUP = 65534, 65534
START_SIZE = (1000, 700)
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "ERROR: ThreadSanitizer")


def say(text):
    print(f"walk: {text}", flush=True)


def load_demo():
    """The demo's seeding and sign-in page stand-in, so the walk sees what ./dev run shows."""
    path = os.path.join(top, "demo", "run-demo")
    loader = importlib.machinery.SourceFileLoader("run_demo", path)
    module = types.ModuleType("run_demo")
    module.__file__ = path
    loader.exec_module(module)
    return module


class Died(Exception):
    pass


class Walk:
    def __init__(self, build, out, gdb=False):
        self.gdb = gdb
        self.build = os.path.realpath(build)
        self.out = out
        self.procs = []
        self.server = None
        self.page = None
        self.program = None
        self.window = None
        self.grabs = 0
        self.ended = False   # set by a step that ends the program on purpose
        self.screen = None
        self.log_path = os.path.join(out, "program.log")

    # ---- the world around the program -----------------------------------------------------

    def start(self):
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.home = os.path.join(self.out, "home")
        for sub in ("config", "data", "cache", "runtime"):
            os.makedirs(os.path.join(self.home, sub))
        os.chmod(os.path.join(self.home, "runtime"), 0o700)
        self.start_display()
        self.start_server()
        self.start_program()

    def start_display(self):
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write)
        self.procs.append(xvfb)
        number = b""
        with os.fdopen(read, "rb") as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number.decode()}"
        self.env = dict(os.environ)
        for k in ("WAYLAND_DISPLAY", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(k, None)
        self.env.update({"DISPLAY": self.display, "HOME": self.home,
                         "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                         "XDG_DATA_HOME": os.path.join(self.home, "data"),
                         "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                         "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime")})
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(wm)
        time.sleep(0.5)
        self.screen = xgrab.Screen(self.display)
        say(f"display {self.display} with openbox")

    def start_server(self):
        demo = load_demo()
        folder = os.path.join(self.out, "server")
        os.makedirs(folder)
        appservices, tokens = write_appservices(folder)
        state = {"shared_secret": os.urandom(24).hex(), "jwt_secret": os.urandom(24).hex(), "bridge_tokens": tokens}
        port = free_port()
        python = ensure_synapse()
        config = write_config(folder, port, state["shared_secret"], state["jwt_secret"], appservices)
        subprocess.run([python, "-m", "synapse.app.homeserver", "-c", config, "--generate-keys"], check=True,
                       stdout=subprocess.DEVNULL)
        url = f"http://127.0.0.1:{port}"
        with open(os.path.join(folder, "stdout.log"), "w") as out:
            self.server = subprocess.Popen([python, "-m", "synapse.app.homeserver", "-c", config], stdout=out,
                                           stderr=subprocess.STDOUT, start_new_session=True)
        wait_until_up(self.server, url, os.path.join(folder, "homeserver.log"))
        register_bridge_bots(url, tokens)
        demo.seed(url, state)
        demo.SignInPage.jwt_secret = state["jwt_secret"]
        page_port = free_port()
        self.page = http.server.ThreadingHTTPServer(("127.0.0.1", page_port), demo.SignInPage)
        threading.Thread(target=self.page.serve_forever, daemon=True).start()
        self.deployment = os.path.join(folder, "deployment.json")
        with open(self.deployment, "w") as f:
            json.dump({"homeserver": url, "web_api_base": "http://127.0.0.1:9/", "server_domain": SERVER_NAME,
                       "sign_in_host": f"http://127.0.0.1:{page_port}", "chat_host": "chat.ravlen.test"}, f)
        say(f"homeserver on {url}, seeded with the demo")

    def start_program(self):
        program = os.path.join(self.build, "RavlenChat")
        env = dict(self.env)
        env.update({"QT_QPA_PLATFORM": "xcb", "RAVLEN_DEPLOYMENT": self.deployment, "RAVLEN_PROGRAM": program,
                    "RAVLEN_BROWSER": os.path.join(top, "demo", "stand-in-browser"), "RAVLEN_NO_URL_HANDLER": "1",
                    "QT_ACCESSIBILITY": "0", "NO_AT_BRIDGE": "1"})
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0")
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
        self.program_env = env
        self.log = open(self.log_path, "ab")
        command = [program]
        if self.gdb:
            # The stack of a crash lands in the program's log.
            command = ["gdb", "-q", "-batch", "-ex", "set confirm off", "-ex", "handle SIGPIPE nostop noprint",
                       "-ex", "run", "-ex", "thread apply 1 bt 40", "--args", program]
        # Started in its own home, and as nobody when the walk runs as root: what random clicks do
        # in a file dialog (a new folder, a delete) stays in that home.
        account = {}
        if os.geteuid() == 0:
            for folder, _, files in os.walk(self.home):
                for name in [folder] + [os.path.join(folder, f) for f in files]:
                    os.chown(name, NOBODY, NOBODY_GROUP)
            account = {"user": NOBODY, "group": NOBODY_GROUP, "extra_groups": []}
        self.program = subprocess.Popen(command, env=env, cwd=self.home, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True, **account)
        self.window = self.wait_for_window()
        self.resize(*START_SIZE)
        self.run("windowmove", self.window, "20", "20")
        time.sleep(1.0)
        say(f"program {self.program.pid}, window {self.window}")

    def app_pid(self):
        """The program's own process: under gdb, gdb's child."""
        if not self.gdb:
            return self.program.pid
        try:
            with open(f"/proc/{self.program.pid}/task/{self.program.pid}/children") as f:
                children = f.read().split()
            return int(children[0]) if children else -1
        except OSError:
            return -1

    def wait_for_window(self, seconds=180):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.check_alive("starting")
            found = self.run("search", "--onlyvisible", "--pid", str(self.app_pid()), check=False).split()
            if found:
                return found[-1]
            time.sleep(0.3)
        raise RuntimeError("the program showed no window")

    def stop(self):
        pid = self.app_pid() if self.program else -1
        if self.gdb and pid > 0:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        if self.program and self.program.poll() is None:
            self.program.terminate()
            try:
                self.program.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        if self.page:
            self.page.shutdown()
        if self.server:
            stop_server(self.server)
        if self.screen:
            self.screen.close()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()

    # ---- looking --------------------------------------------------------------------------

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def check_alive(self, where):
        code = self.program.poll()
        text = self.output()
        if self.gdb and code is None and "received signal" in text:
            self.program.wait(timeout=120)   # gdb writes the stack, then ends
            code, text = self.program.poll(), self.output()
        for mark in SANITIZER_MARKS:
            if mark in text:
                raise Died(f"{where}: a sanitizer report ({mark}); see {self.log_path}")
        if code is not None:
            how = "crashed" if "received signal" in text else f"ended with {code}"
            raise Died(f"{where}: the program {how}; its last output:\n" + "\n".join(
                text.splitlines()[-80:]))

    def geometry(self):
        """The window's place and size on the screen."""
        values = {}
        for line in self.run("getwindowgeometry", "--shell", self.window).splitlines():
            k, _, v = line.partition("=")
            values[k] = int(v) if v.lstrip("-").isdigit() else v
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def popups(self):
        """The program's shown windows other than the main one, as (x, y, w, h) relative to it."""
        wx, wy, _, _ = self.geometry()
        found = []
        for wid in self.run("search", "--onlyvisible", "--pid", str(self.app_pid()), check=False).split():
            if wid == self.window:
                continue
            values = {}
            for line in self.run("getwindowgeometry", "--shell", wid, check=False).splitlines():
                k, _, v = line.partition("=")
                values[k] = int(v) if v.lstrip("-").isdigit() else v
            if {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
                found.append((values["X"] - wx, values["Y"] - wy, values["WIDTH"], values["HEIGHT"]))
        return found

    def shown(self):
        """Whether the main window is mapped (not minimised or hidden)."""
        return "IsViewable" in subprocess.run(["xwininfo", "-id", self.window], env=self.env, capture_output=True,
                                              text=True, timeout=30).stdout

    def pixel(self, x, y):
        """The colour at a window point."""
        wx, wy, _, _ = self.geometry()
        px, py = self.point(x, y)
        return self.screen.pixel(wx + px, wy + py)

    def wait_until(self, what, test, seconds=30):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.check_alive(what)
            if test():
                return
            time.sleep(0.25)
        raise Died(f"{what}: not within {seconds} s")

    def grab(self, name):
        self.grabs += 1
        try:
            x, y, w, h = self.geometry()
        except RuntimeError:   # the window is gone: the whole screen
            x, y, w, h = 0, 0, SCREEN[0], SCREEN[1]
        # Popups may reach past the window: a margin round it shows them.
        x0, y0 = max(0, x - 40), max(0, y - 40)
        x1, y1 = min(SCREEN[0], x + w + 40), min(SCREEN[1], y + h + 40)
        path = os.path.join(self.out, f"{self.grabs:03d}-{name}.png")
        self.screen.grab(path, x0, y0, x1 - x0, y1 - y0)
        return path

    # ---- acting ---------------------------------------------------------------------------

    def run(self, *args, check=True):
        answer = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30)
        if check and answer.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)}: {answer.stderr.strip()}")
        return answer.stdout

    def point(self, x, y):
        """Window coordinates; a negative one counts from the right or bottom edge."""
        _, _, w, h = self.geometry()
        return (w + x if x < 0 else x), (h + y if y < 0 else y)

    def focus(self):
        self.run("windowactivate", "--sync", self.window, check=False)

    def click(self, x, y, button=1, repeat=1):
        px, py = self.point(x, y)
        self.run("mousemove", "--window", self.window, str(px), str(py), "click", "--repeat", str(repeat),
                 "--delay", "80", str(button))

    def move(self, x, y):
        px, py = self.point(x, y)
        self.run("mousemove", "--window", self.window, str(px), str(py))

    def wheel(self, x, y, down=True, turns=3):
        self.click(x, y, button=5 if down else 4, repeat=turns)

    def key(self, *keys):
        self.run("key", "--delay", "40", *keys)

    def type(self, text):
        self.run("type", "--delay", "15", text)

    def resize(self, w, h):
        self.run("windowsize", "--sync", self.window, str(w), str(h), check=False)
        time.sleep(0.3)


# ---- the table walk -------------------------------------------------------------------------

def walk_table(walk, only, skip, run_known):
    failures, skipped = [], []
    for step in table.STEPS:
        if (only and step.name != "sign in" and not any(o in step.name for o in only)) or step.name in (skip or []):
            continue
        known = table.KNOWN_FAILING.get(step.name)
        if known and not run_known:
            skipped.append(f"{step.name}: {known}")
            say(f"skip   {step.name} (known failing: {known})")
            continue
        started = time.monotonic()
        try:
            step.run(walk)
            if walk.ended:
                say(f"ok     {step.name}: the program ended as asked")
                break
            time.sleep(step.settle)
            walk.check_alive(step.name)
            if step.expect:
                step.expect(walk)
        except Died as died:
            walk.grab(f"{table.slug(step.name)}-died")
            failures.append(f"{step.name}: {died}")
            say(f"DIED   {step.name}")
            break   # nothing after a crash could run
        except (AssertionError, RuntimeError) as error:
            walk.grab(f"{table.slug(step.name)}-failed")
            failures.append(f"{step.name}: {error}")
            say(f"FAILED {step.name}: {error}")
            continue
        path = walk.grab(table.slug(step.name))
        say(f"ok     {step.name} ({time.monotonic() - started:.1f} s) -> {os.path.basename(path)}")
    return failures, skipped


# ---- the random walk ------------------------------------------------------------------------

KEYS = ["Escape", "Return", "Up", "Down", "Left", "Right", "Page_Up", "Page_Down", "Tab", "BackSpace", "Delete",
        "Home", "End", "space", "ctrl+f", "ctrl+a", "ctrl+c", "ctrl+o", "ctrl+Up", "ctrl+Down", "alt+Up", "alt+Down",
        "ctrl+Page_Up", "ctrl+Page_Down", "ctrl+shift+Up", "ctrl+shift+Down", "ctrl+0", "ctrl+1", "ctrl+2", "ctrl+9",
        "ctrl+r", "ctrl+j", "ctrl+l", "ctrl+e", "ctrl+k", "ctrl+i", "ctrl+b", "shift+Return", "ctrl+z"]
# Keys that end or hide the program are left out: the walk is about surviving everything else.
LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789 .,@:/"


def random_events(seed, count):
    rng = random.Random(seed)
    for n in range(count):
        r = rng.random()
        if r < 0.45:
            button = 1 if rng.random() < 0.85 else 3
            yield n, ("click", rng.random(), rng.random(), button, 2 if rng.random() < 0.05 else 1)
        elif r < 0.60:
            yield n, ("key", rng.choice(KEYS))
        elif r < 0.75:
            yield n, ("type", "".join(rng.choice(LETTERS) for _ in range(rng.randint(1, 6))))
        elif r < 0.90:
            yield n, ("wheel", rng.random(), rng.random(), rng.random() < 0.5, rng.randint(1, 4))
        elif r < 0.93:
            yield n, ("resize", rng.randint(420, 1560), rng.randint(500, 960))
        else:
            yield n, ("move", rng.random(), rng.random())


def event_args(walk, event, size):
    """The event as xdotool arguments, or None where it is left out."""
    w, h = size
    kind = event[0]
    if kind in ("click", "wheel", "move"):
        x, y = int(event[1] * (w - 1)), int(event[2] * (h - 1))
        if kind == "click" and any(ax <= x < ax + aw and ay <= y < ay + ah
                                   for ax, ay, aw, ah in table.KNOWN_FAILING_AREAS.values()):
            return None
        args = ["mousemove", "--window", walk.window, str(x), str(y)]
        if kind == "click":
            args += ["click", "--repeat", str(event[4]), "--delay", "60", str(event[3])]
        elif kind == "wheel":
            args += ["click", "--repeat", str(event[4]), "--delay", "20", "5" if event[3] else "4"]
        return args
    if kind == "key":
        return ["key", event[1]]
    if kind == "type":
        return ["type", "--delay", "5", event[1]]
    return ["windowsize", walk.window, str(event[1]), str(event[2])]


# xdotool's key and type take every argument after them, and a resize changes the sizes: each ends a batch.
ENDS_BATCH = ("key", "type", "resize")
BATCH = 8


def walk_random(walk, seed, count, seconds):
    table.sign_in(walk)
    walk.check_alive("sign in")
    walk.grab("signed-in")
    end = time.monotonic() + seconds
    size = walk.geometry()[2:]
    done = 0
    recent = []
    events = random_events(seed, count)
    finished = False
    next_grab = 500
    while not finished and time.monotonic() < end:
        args, batch = [], []
        for n, event in events:
            batch.append((n, event))
            more = event_args(walk, event, size)
            if more:
                args += more
            if event[0] in ENDS_BATCH or len(batch) >= BATCH:
                break
        else:
            finished = True
        if not batch:
            break
        n = batch[-1][0]
        recent = (recent + [e for _, e in batch])[-30:]
        try:
            if args:
                walk.run(*args, check=False)
            walk.check_alive(f"event {n}")
            if batch[-1][1][0] == "resize" or n // 50 != batch[0][0] // 50:
                # A closed or hidden window comes back, so the walk goes on over it.
                if not walk.shown():
                    walk.run("windowmap", walk.window, check=False)
                    walk.focus()
                size = walk.geometry()[2:]
            if n >= next_grab:
                walk.grab(f"random-{n:05d}")
                next_grab += 500
        except Died as died:
            walk.grab(f"random-{n:05d}-died")
            return [f"seed {seed}, event {n} of {count}: {died}\nthe last events: {json.dumps(recent)}"], done
        except RuntimeError as error:
            say(f"event {n}: {error}")   # the window was gone for a moment (remapping): go on
        done = n + 1
    time.sleep(1.0)
    try:
        walk.check_alive("the end of the walk")
    except Died as died:
        return [f"seed {seed}, after {done} events: {died}"], done
    walk.grab("random-end")
    return [], done


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out")
    parser.add_argument("--table", action="store_true")
    parser.add_argument("--only", nargs="*", help="only the steps whose names hold one of these (and signing in)")
    parser.add_argument("--skip", nargs="*", help="steps left out by name")
    parser.add_argument("--run-known-failing", action="store_true")
    parser.add_argument("--random", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=240)
    parser.add_argument("--gdb", action="store_true", help="run the program under gdb, for the stack of a crash")
    args = parser.parse_args()
    if not args.table and not args.random:
        parser.error("--table or --random N")
    mode = "table" if args.table else "random"
    out = os.path.realpath(args.out or os.path.join(args.build, "walk", mode))
    walk = Walk(args.build, out, args.gdb)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    failures, notes = [], []
    started = time.monotonic()
    try:
        walk.start()
        if args.table:
            failures, skipped = walk_table(walk, args.only, args.skip, args.run_known_failing)
            notes = [f"known failing, not walked: {s}" for s in skipped]
        else:
            failures, done = walk_random(walk, args.seed, args.random, args.seconds)
            notes = [f"{done} random events of seed {args.seed}"]
    except Died as died:
        failures = [str(died)]
    finally:
        walk.stop()
    for n in notes:
        say(n)
    say(f"{walk.grabs} grabs in {out}, {time.monotonic() - started:.0f} s")
    if failures:
        for f in failures:
            print(f"walk: FAILED {f}", file=sys.stderr, flush=True)
        sys.exit(1)
    say("the program ended on Ctrl+Q as asked" if walk.ended else "the program is alive at the end")


if __name__ == "__main__":
    main()
