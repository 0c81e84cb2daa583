#!/usr/bin/env python3
"""The emulated board's checks, run by `bash scripts/board --test` while the
board boots: each waits for a condition (the pendant's log, the panel's
pixels, the emulator's end) up to a limit, and prints how long it took.
    checks.py BOARD_DIR QEMU_PID"""
import os
import socket
import sys
import time

B = sys.argv[1]
QEMU = int(sys.argv[2])
START = time.monotonic()
# Where the checks touch, in panel pixels: the home page's side bar, the
# login form's Cancel, the power question's buttons.
LOGIN = (44, 160)
LOGIN_CANCEL = (741, 510)
POWER = (44, 385)
POWER_YES = (457, 416)
POWER_REBOOT = (629, 416)
ENGINEER = (573, 225)
EXPERT = (727, 225)
ID_FIELD = (640, 316)
PASSWORD_FIELD = (640, 412)
LOGIN_OK = (538, 510)
TEACHING = (135, 45)
J1_PLUS = (1178, 176)
# The setting page's update row, the file chooser (its first file, Open) and
# the question's YES.
SETTING = (222, 45)
SELECT_FILE = (104, 511)
FIRST_FILE = (281, 130)
SECOND_FILE = (281, 180)
OPEN_FILE = (1104, 613)
UPDATE = (577, 511)
QUESTION_YES = (524, 450)
BOX_OK = (630, 450)
UPDATE_LIMIT = 300
# The on-screen keyboard's keys.
KEYS = {"\n": (1069, 628)}
for row, x0, y in (("1234567890", 91, 495), ("qwertyuiop", 140, 562), ("asdfghjkl", 165, 628), ("zxcvbnm", 239, 694)):
    for i, key in enumerate(row):
        KEYS[key] = (x0 + 99 * i, y)
CAPS = (115, 694)
# Limits, about three times what two cores take: a board that needs longer is
# at fault. Measured: power-on to home page 43 s, lost link to restart 15 s,
# controller back to home page 16 s, Power -> Yes to the emulator's end < 20 s.
BOOT_LIMIT = 180
RESTART_LIMIT = 90
POWER_OFF_LIMIT = 90
PANEL = 1280 * 800 * 3

failures = []


def say(text):
    print("== %5.0f s  %s" % (time.monotonic() - START, text), flush=True)


def qemu_running():
    try:
        with open("/proc/%d/stat" % QEMU) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait(what, limit, condition, every=1.0, board_ends=False):
    """Waits until condition() holds; the seconds it took, or None."""
    t0 = time.monotonic()
    while time.monotonic() - t0 < limit:
        if condition():
            took = time.monotonic() - t0
            say("%s (%.0f s)" % (what, took))
            return took
        if not board_ends and not qemu_running():
            break
        time.sleep(every)
    failures.append(what)
    say("FAILED: %s (not within %d s)" % (what, limit))
    return None


class Agent:
    """The board's agent over the emulator's serial port socket; each request
    carries a number its reply repeats, so that a reply to a request given up
    on is never taken for another's."""

    def __init__(self):
        self.sock = None
        self.buf = b""
        self.serial = 0

    def connect(self):
        if self.sock:
            return True
        try:
            s = socket.socket(socket.AF_UNIX)
            s.connect(os.path.join(B, "agent.sock"))
        except OSError:
            return False
        self.sock = s
        return True

    def ask(self, request, timeout=30):
        self.serial += 1
        tag = str(self.serial)
        self.sock.sendall(("%s %s\n" % (tag, request)).encode())
        end = time.monotonic() + timeout
        while True:
            while b"\n" not in self.buf:
                left = end - time.monotonic()
                if left <= 0:
                    raise TimeoutError(request)
                self.sock.settimeout(left)
                chunk = self.sock.recv(4096)
                if not chunk:
                    raise ConnectionError("the emulator closed the agent's port")
                self.buf += chunk
            line, self.buf = self.buf.split(b"\n", 1)
            got, _, reply = line.decode(errors="replace").partition(" ")
            if got != tag:
                continue
            if not reply.startswith("ok"):
                raise RuntimeError("%s: %s" % (request, reply))
            return reply[3:]

    def try_ask(self, request, timeout=30):
        try:
            return self.ask(request, timeout)
        except (OSError, RuntimeError, ConnectionError):
            return None

    def count(self, text):
        reply = self.try_ask("count " + text)
        return int(reply) if reply and reply.lstrip("-").isdigit() else 0

    def tap(self, xy):
        self.ask("tap %d %d" % xy)

    def type(self, text):
        """Letters and digits on the on-screen keyboard, then Enter."""
        caps = False
        for c in text + "\n":
            if c.isalpha() and c.isupper() != caps:
                self.tap(CAPS)
                caps = not caps
                time.sleep(0.3)
            self.tap(KEYS[c.lower()])
            time.sleep(0.3)


def screen(name):
    """The panel's pixels as the emulator shows them (kept as NAME.ppm)."""
    path = os.path.join(B, name + ".ppm")
    if os.path.exists(path):
        os.remove(path)
    s = socket.socket(socket.AF_UNIX)
    s.connect(os.path.join(B, "monitor.sock"))
    s.sendall(("screendump %s\n" % path).encode())
    try:
        for _ in range(100):
            if os.path.exists(path) and os.path.getsize(path) >= PANEL:
                time.sleep(0.1)  # written whole
                break
            time.sleep(0.1)
    finally:
        s.close()
    try:
        with open(path, "rb") as f:
            return f.read()[-PANEL:]
    except OSError:
        return b""


def pixel(pixels, x, y):
    i = (y * 1280 + x) * 3
    return tuple(pixels[i:i + 3])


def on_home_page(pixels):
    """The main window's look: its blue side bar and white title bar (the
    start-up screen and the console are dark)."""
    if len(pixels) != PANEL:
        return False
    near = lambda got, want: all(abs(g - w) <= 8 for g, w in zip(got, want))  # noqa: E731
    return near(pixel(pixels, 44, 600), (46, 85, 153)) and near(pixel(pixels, 1100, 45), (255, 255, 255))


def differing(a, b):
    """Sampled pixels that differ between two screens (of about 33000)."""
    if len(a) != len(b):
        return 1 << 30
    return sum(1 for i in range(0, len(a) - 2, 3 * 31) if a[i:i + 3] != b[i:i + 3])


def home_page(agent, what, limit, name):
    """Waits for the main window, then for it on the panel; its pixels."""
    if wait(what, limit, lambda: agent.count("pendant running") >= 1) is None:
        return None
    shot = [b""]

    def drawn():
        shot[0] = screen(name)
        return on_home_page(shot[0])

    return shot[0] if wait("the home page is on the panel", 30, drawn) is not None else None


def log_in(agent, level, name, password):
    """Login, the level, ID and password typed on the on-screen keyboard, OK."""
    agent.tap(LOGIN)
    time.sleep(3)
    agent.tap(level)
    for field, text in ((ID_FIELD, name), (PASSWORD_FIELD, password)):
        agent.tap(field)
        time.sleep(3)  # the keyboard opens
        agent.type(text)
        time.sleep(2)
    agent.tap(LOGIN_OK)
    time.sleep(3)


def update(agent, secrets, row, version, name):
    """As expert: Setting, Select File, the chooser's ROW, Update, YES; waits
    for VERSION installed, then YES to the reboot and for the board to reboot.
    When the reboot was asked for, or None."""
    booted = agent.ask("boot")
    # A pendant just started may not take the first touches yet: the login is
    # tried again until the pendant says it took it.
    before = agent.count("Expert Mode")
    for _ in range(3):
        log_in(agent, EXPERT, "expert", secrets["LOGIN_EXPERT_PW"])
        t0 = time.monotonic()
        while agent.count("Expert Mode") <= before and time.monotonic() - t0 < 20:
            time.sleep(1)
        if agent.count("Expert Mode") > before:
            break
        agent.tap(LOGIN_CANCEL)  # a form left open
        time.sleep(5)
    agent.tap(SETTING)
    time.sleep(3)
    agent.tap(SELECT_FILE)
    time.sleep(5)
    screen(name + "-chooser")
    agent.tap(row)
    time.sleep(1)
    agent.tap(OPEN_FILE)
    time.sleep(3)
    agent.tap(UPDATE)
    time.sleep(3)
    agent.tap(QUESTION_YES)
    if wait("%s installs through the sudo rule" % version, UPDATE_LIMIT,
            lambda: agent.try_ask("version") == version, 2) is None:
        return None
    time.sleep(3)
    screen(name + "-reboot-question")
    agent.tap(QUESTION_YES)
    asked = time.monotonic()
    if wait("the update's reboot reboots the board", BOOT_LIMIT,
            lambda: agent.try_ask("boot", timeout=3) not in (None, booted), 2) is None:
        return None
    return asked


def main():
    agent = Agent()
    if wait("the board's agent answers", BOOT_LIMIT,
            lambda: agent.connect() and agent.try_ask("boot", timeout=3) is not None) is None:
        return 1
    first_boot = agent.ask("boot")
    home = home_page(agent, "the pendant's main window is shown on eglfs", BOOT_LIMIT, "home")
    if home is None:
        return 1
    say("power-on to home page: %.0f s" % (time.monotonic() - START))

    # A touch opens Login; Cancel closes it.
    agent.tap(LOGIN)
    if wait("a touch on Login opens its form", 30, lambda: differing(screen("login"), home) > 3000, 1):
        agent.tap(LOGIN_CANCEL)
        wait("Cancel closes it", 30, lambda: differing(screen("cancelled"), home) < 1500, 1)

    # Logged in as engineer by touch, a held J1+ moves the controller's J1,
    # and it stops on release.
    with open(os.path.join(B, "secrets")) as f:
        secrets = dict(line.strip().split("=", 1) for line in f if "=" in line)
    log_in(agent, ENGINEER, "engineer", secrets["LOGIN_ENGINEER_PW"])
    agent.tap(TEACHING)
    if wait("logged in as engineer, the Teaching page opens", 30,
            lambda: differing(screen("teaching"), home) > 3000, 1) is not None:
        # The control channel answers "ok J1,J2,...".
        j1 = lambda: float(agent.ask("controller joints").split()[-1].split(",")[0])  # noqa: E731
        before = j1()
        agent.ask("down %d %d" % J1_PLUS)
        moved = wait("a held J1+ moves J1", 30, lambda: j1() > before + 1.0, 0.5)
        agent.ask("up")
        if moved is not None:
            last = [None]

            def still():  # the same reading as half a second before
                now = j1()
                same, last[0] = now == last[0], now
                return same

            time.sleep(0.5)
            wait("J1 stops on release", 10, still, 0.5)

    # The controller goes away: the pendant ends (lost link), is started again
    # and comes back once the controller does.
    agent.ask("controller-stop")
    wait("the pendant ends with the lost-link status", RESTART_LIMIT, lambda: agent.count("exit status 12") >= 1)
    wait("the pendant is started again and waits", RESTART_LIMIT, lambda: agent.count("settings from") >= 2)
    agent.ask("controller-start")
    wait("its main window again once the controller is back", RESTART_LIMIT,
         lambda: agent.count("pendant running") >= 2)
    wait("its home page on the panel again", 30, lambda: on_home_page(screen("back")))

    # Power -> Reboot: the board starts again into the pendant.
    time.sleep(2)
    agent.tap(POWER)
    time.sleep(3)
    agent.tap(POWER_REBOOT)
    asked = time.monotonic()
    if wait("Power -> Reboot reboots the board", BOOT_LIMIT,
            lambda: agent.try_ask("boot", timeout=3) not in (None, first_boot), 2) is not None:
        if home_page(agent, "the pendant's main window after the reboot", BOOT_LIMIT, "rebooted") is not None:
            say("Reboot to home page: %.0f s" % (time.monotonic() - asked))

    # The self-update: as expert, the signed newer package on the USB stick is
    # chosen and installed through the sudo rule, and the board reboots into it.
    with open(os.path.join(B, "setup", "update-version")) as f:
        newer = f.read().strip()
    time.sleep(2)
    updated = update(agent, secrets, FIRST_FILE, newer, "update")
    if updated is not None and home_page(agent, "the updated pendant's main window", BOOT_LIMIT, "updated"):
        say("update to home page of %s: %.0f s" % (newer, time.monotonic() - updated))

        # A signed update whose program never starts: after three starts the
        # board puts the version before it back by itself and says so.
        broken = newer.replace("+board1", "+board2")
        if update(agent, secrets, SECOND_FILE, broken, "broken-update") is not None:
            if wait("the board rolls the broken update back", 3 * BOOT_LIMIT,
                    lambda: agent.try_ask("version") == newer and agent.count("was restored") >= 1, 2):
                if home_page(agent, "the restored pendant's main window", BOOT_LIMIT, "restored"):
                    agent.tap(BOX_OK)  # the box that tells of the rollback
                    time.sleep(2)

    # Power -> Yes: the board powers off and the emulator ends.
    time.sleep(2)
    agent.tap(POWER)
    time.sleep(3)
    screen("power-question")
    agent.tap(POWER_YES)
    wait("Power -> Yes powers the board off", POWER_OFF_LIMIT, lambda: not qemu_running(), board_ends=True)

    say("%d failed: %s" % (len(failures), "; ".join(failures)) if failures else "all board checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
