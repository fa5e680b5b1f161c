"""The table of the walk: each step acts with real input on the program and is grabbed after.

Places are window coordinates of the layout at the step's window size; a negative coordinate
counts from the right or bottom edge. To add a step, add a row to STEPS; a step that ends the
program on a fault owned elsewhere goes into KNOWN_FAILING with the reason, and is left out.
"""
import re
import time


class Step:
    """`expect`, when given, checks what the step should have done and raises AssertionError."""
    def __init__(self, name, run, settle=0.6, expect=None):
        self.name, self.run, self.settle, self.expect = name, run, settle, expect


def slug(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")[:48]


# ---- places (two columns, the start size) -------------------------------------------------
MENU = (36, 27)
SEARCH = (240, 27)
ROW_X, ROW_TOP, ROW_H = 250, 85, 62
FOLDERS = {"all": (36, 82), "personal": (36, 145), "groups": (36, 207), "unread": (36, 268), "edit": (36, 330)}
INPUT = (700, -25)
LIST = (700, 300)
HEADER_MORE = (-25, 27)
HEADER_TITLE = (560, 27)
# The main menu's rows: the profile, new group, contacts, saved messages, settings, night mode.
MAIN_MENU_ROWS = 6
MAIN_MENU_NIGHT = MAIN_MENU_ROWS - 1


def main_menu_row(i):
    return 120, 135 + (41 + (i - 1) * 40 if i >= 1 else 0) + 20


def row(i):
    return ROW_X, ROW_TOP + ROW_H * i


def sign_in(walk):
    """The sign-in button, the stand-in browser's round trip, then the chat list."""
    _, _, w, h = walk.geometry()
    button = (w // 2, h // 2 + 92)
    walk.wait_until("the sign-in screen", lambda: walk.pixel(*button)[2] > 200, 30)
    walk.click(*button)
    walk.wait_until("signing in", lambda: walk.pixel(*button)[2] < 200, 60)
    time.sleep(4)   # the chats arrive from the first sync


# ---- small actions, so a row of the table reads as what the user does -----------------------

def click(x, y, button=1):
    return lambda walk: walk.click(x, y, button)


def keys(*k):
    return lambda walk: walk.key(*k)


def seq(*actions):
    def run(walk):
        for a in actions:
            a(walk)
    return run


def pause(seconds):
    return lambda walk: time.sleep(seconds)


def typed(text):
    return lambda walk: walk.type(text)


def resize(w, h):
    return lambda walk: walk.resize(w, h)


def walk_move(x, y):
    return lambda walk: walk.move(x, y)


MENU_ROW_H = 22   # a row of the program's popup menus


def menu_rows(walk, fallback):
    """How many rows the popup menu that is open has, from its window's height."""
    shown = walk.popups()
    if not shown:
        return fallback
    return max(1, round((shown[-1][3] - 8) / MENU_ROW_H))


def open_chat(name):
    """Through the list's search, so the step does not depend on the order of the rows."""
    return seq(click(*SEARCH), typed(name), pause(1.2), click(*row(0)), pause(1.2), keys("Escape"), pause(0.3))


def each_menu_entry(name, open_menu, back, fallback):
    """Opens the menu, takes its k-th entry, grabs what it shows, and goes back; for every k."""
    def run(walk):
        open_menu(walk)
        time.sleep(0.6)
        count = menu_rows(walk, fallback)
        walk.key("Escape")
        for k in range(count):
            open_menu(walk)
            time.sleep(0.6)
            walk.key(*(["Down"] * (k + 1)), "Return")
            time.sleep(1.0)
            walk.check_alive(f"{name} entry {k + 1}")
            walk.grab(slug(f"{name} entry {k + 1}"))
            back(walk)
            time.sleep(0.5)
            walk.check_alive(f"{name} entry {k + 1} closed")
    return run


def answer_question(walk):
    """The question's right-hand button: in its own window where it has one, else by Return."""
    shown = walk.popups()
    if shown:
        x, y, w, h = shown[-1]
        walk.click(x + w - 45, y + h - 33)
    else:
        walk.key("Return")


def window_shown(shown):
    def check(walk):
        if walk.shown() != shown:
            raise AssertionError("the window is " + ("hidden" if shown else "still shown"))
    return check


def each_main_menu_entry(walk):
    """Every entry but the night switch: opened from the menu, grabbed, and closed again."""
    for k in range(MAIN_MENU_NIGHT):
        walk.click(*MENU)
        time.sleep(0.8)
        walk.click(*main_menu_row(k))
        time.sleep(1.5)
        walk.check_alive(f"main menu entry {k + 1}")
        walk.grab(slug(f"main menu entry {k + 1}"))
        walk.key("Escape")
        time.sleep(0.5)
        walk.key("Escape")
        time.sleep(0.5)
        walk.check_alive(f"main menu entry {k + 1} closed")
        walk.grab(slug(f"main menu entry {k + 1} closed"))


def restore(walk):
    walk.run("windowmap", walk.window, check=False)
    walk.focus()
    time.sleep(0.8)


def quit_by_key(walk):
    walk.key("ctrl+q")
    end = time.monotonic() + 20
    while walk.program.poll() is None and time.monotonic() < end:
        time.sleep(0.2)
    if walk.program.poll() != 0:
        raise AssertionError(f"Ctrl+Q: the program is still running or ended with {walk.program.poll()}")
    walk.ended = True


ANNA = "Anna"
STEPS = [Step("sign in", sign_in)]
# Every chat of the demo, by its place in the list, then the list's folders.
STEPS += [Step(f"open chat row {i}", seq(click(*row(i)), pause(1.5))) for i in range(6)]
STEPS += [Step(f"folder {f}", seq(click(*FOLDERS[f]), pause(0.8))) for f in ("personal", "groups", "unread", "all")]
STEPS += [
    # The list's search.
    Step("search the list", seq(click(*SEARCH), typed("Weekend"), pause(1.5))),
    Step("open a found chat", seq(click(*row(0)), pause(1.5))),
    Step("search closed", keys("Escape")),
    # Writing: send, reply, edit, delete.
    Step("open Anna", open_chat(ANNA)),
    Step("send", seq(click(*INPUT), typed("Hello from the walk"), keys("Return"), pause(1.5))),
    Step("reply with ctrl+up", seq(click(*INPUT), keys("ctrl+Up"), pause(0.5))),
    Step("send the reply", seq(typed("A reply from the walk"), keys("Return"), pause(1.5))),
    Step("edit with up", seq(click(*INPUT), keys("Up"), pause(0.5))),
    Step("send the edit", seq(keys("End"), typed(" (edited)"), keys("Return"), pause(1.5))),
    Step("message menu of the newest", click(-60, -75, 3)),
    Step("message menu closed", keys("Escape")),
    Step("delete the newest", seq(click(-60, -75, 3), pause(0.6), keys("Up", "Return"), pause(1.0))),
    Step("delete confirmed", seq(answer_question, pause(1.5))),
    Step("reply from the menu", seq(click(-60, -75, 3), pause(0.6), keys("Down", "Return"), pause(0.5))),
    Step("reply dropped with escape", seq(click(*INPUT), keys("Escape"))),
    # The chat's search.
    Step("search the chat", seq(click(-70, 27), pause(0.5), typed("Lunch"), keys("Return"), pause(1.5))),
    Step("chat search closed", keys("Escape")),
    # The header's menu, every entry.
    Step("header menu", click(*HEADER_MORE)),
    Step("header menu closed", keys("Escape")),
    Step("header menu entries", each_menu_entry("header menu", click(*HEADER_MORE),
                                                seq(keys("Escape"), pause(0.3), open_chat(ANNA)), 3)),
    # Keys of the message list.
    Step("list page up and down", seq(click(*LIST), keys("Page_Up", "Page_Up", "Page_Down"))),
    Step("list arrows", seq(click(*LIST), keys("Up", "Up", "Down"))),
    Step("list letter goes to the input", seq(click(*LIST), keys("x"))),
    Step("list copy", seq(click(*LIST), keys("ctrl+c"))),
    Step("list escape closes the chat", seq(click(*INPUT), keys("ctrl+a", "BackSpace"), click(*LIST),
                                            keys("Escape"), pause(0.8))),
    # Keys of the input.
    Step("open Anna again", open_chat(ANNA)),
    Step("input up edits, escape ends it", seq(click(*INPUT), keys("Up"), pause(0.4), keys("Escape"), pause(0.4))),
    Step("input ctrl+up and ctrl+down", seq(click(*INPUT), keys("ctrl+Up", "ctrl+Up", "ctrl+Down"))),
    Step("input escape drops the reply", seq(keys("Escape", "Escape"))),
    Step("input page up and down", seq(click(*INPUT), keys("Page_Up", "Page_Down"))),
    Step("input escape closes the chat", seq(click(*INPUT), keys("Escape"), pause(0.8))),
    # The window's list keys, with the focus in the input, in the list and nowhere.
    Step("alt+down from nowhere", seq(keys("alt+Down"), pause(1.0))),
    Step("alt+down in the input", seq(click(*INPUT), keys("alt+Down"), pause(1.0))),
    Step("alt+up in the list", seq(click(*LIST), keys("alt+Up"), pause(1.0))),
    Step("ctrl+page down and up", seq(click(*INPUT), keys("ctrl+Page_Down", "ctrl+Page_Down", "ctrl+Page_Up"),
                                      pause(1.0))),
    Step("ctrl+shift+down selects the next folder", seq(keys("ctrl+shift+Down"), pause(0.8))),
    Step("ctrl+shift+up selects the folder before", seq(keys("ctrl+shift+Up"), pause(0.8))),
    Step("ctrl+2 selects the second folder", seq(keys("ctrl+2"), pause(0.8))),
    Step("ctrl+8 selects the last folder", seq(keys("ctrl+8"), pause(0.8))),
    Step("ctrl+1 selects all chats", seq(keys("ctrl+1"), pause(0.8))),
    Step("ctrl+0 opens saved messages", seq(keys("ctrl+0"), pause(1.0))),
    Step("ctrl+9 without an archive", keys("ctrl+9")),
    Step("ctrl+r over a row", seq(walk_move(*row(2)), keys("ctrl+r"), pause(0.8))),
    Step("ctrl+l without a passcode", keys("ctrl+l")),
    Step("ctrl+j shows the contacts", seq(keys("ctrl+j"), pause(1.0))),
    Step("contacts closed", seq(keys("Escape"), pause(0.5))),
    # The window's own keys.
    Step("ctrl+m minimises", seq(click(*LIST), keys("ctrl+m"), pause(0.8)), expect=window_shown(False)),
    Step("restored after ctrl+m", restore, expect=window_shown(True)),
    # Ctrl+W and Ctrl+F4 close the window; with no tray showing (as here) that quits the program,
    # so the walk leaves them to the host's tests and ends on Ctrl+Q instead.
    # One, two and three columns.
    Step("open Anna for the columns", open_chat(ANNA)),
    Step("one column", seq(resize(560, 700), pause(1.0))),
    Step("one column back", seq(keys("Escape"), pause(0.8))),
    Step("two columns", seq(resize(1000, 700), pause(1.0), open_chat(ANNA))),
    Step("three columns", seq(resize(1500, 800), pause(0.8), click(-70, -25), pause(0.8), click(-70, -25),
                              pause(1.2))),
    Step("three columns closed", seq(click(-70, -25), pause(0.8), resize(1000, 700), pause(1.0))),
    # The main menu, each entry, and the theme.
    Step("main menu", seq(click(*MENU), pause(0.8))),
    Step("main menu closed", keys("Escape")),
    Step("main menu entries", each_main_menu_entry),
    Step("switch the theme", seq(click(*MENU), pause(0.8), click(*main_menu_row(MAIN_MENU_NIGHT)), pause(1.5),
                                 keys("Escape"), pause(0.5))),
    Step("open Anna in the other theme", open_chat(ANNA)),
    Step("switch the theme back", seq(click(*MENU), pause(0.8), click(*main_menu_row(MAIN_MENU_NIGHT)), pause(1.5),
                                      keys("Escape"), pause(0.5))),
    # Last: Ctrl+Q ends the program the ordinary way.
    Step("ctrl+q quits", quit_by_key),
]

# Places where a random click ends the program on a fault someone is fixing: the random walk
# leaves them out, (left, top, width, height) in window coordinates.
KNOWN_FAILING_AREAS = {
}

# Steps that end the program on a fault someone is fixing; they are left out until it is fixed.
KNOWN_FAILING = {
}
