#!/usr/bin/env python3
"""The emulated board's checks, run by `bash scripts/board --test` while the
board boots: each waits for a condition (the pendant's log, the screen, the
emulator's end) up to a limit, and prints how long it took.
    checks.py BOARD_DIR QEMU_PID"""
import os
import socket
import sys
import time

B = sys.argv[1]
QEMU = int(sys.argv[2])
START = time.monotonic()
# Where the checks touch, in panel pixels (the home page's side bar, the
# power question's buttons).
LOGIN = (1220, 125)
POWER = (1220, 395)
POWER_YES = (555, 475)
LOGIN_CANCEL = (745, 555)
# Limits, measured on two cores and doubled: a board that needs longer is a fault.
BOOT_LIMIT = 300
RESTART_LIMIT = 240
POWER_OFF_LIMIT = 120

failures = []


def say(text):
    print("== %5.0f s  %s" % (time.monotonic() - START, text), flush=True)


def qemu_running():
    try:
        with open("/proc/%d/stat" % QEMU) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait(what, limit, condition, every=1.0):
    """Waits until condition() is true; the seconds it took, or None."""
    t0 = time.monotonic()
    while time.monotonic() - t0 < limit:
        if condition():
            took = time.monotonic() - t0
            say("%s (%.0f s)" % (what, took))
            return took
        if not qemu_running() and what != "the board powered off":
            break
        time.sleep(every)
    failures.append(what)
    say("FAILED: %s (not within %d s)" % (what, limit))
    return None


class Agent:
    def __init__(self):
        self.sock = None
        self.buf = b""

    def connect(self):
        path = os.path.join(B, "agent.sock")
        try:
            s = socket.socket(socket.AF_UNIX)
            s.connect(path)
        except OSError:
            return False
        s.settimeout(30)
        self.sock = s
        return True

    def ask(self, request):
        self.sock.sendall(request.encode() + b"\n")
        while b"\n" not in self.buf:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the agent went away")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        reply = line.decode(errors="replace")
        if not reply.startswith("ok"):
            raise RuntimeError("%s: %s" % (request, reply))
        return reply[3:]

    def try_ask(self, request):
        try:
            return self.ask(request)
        except (OSError, RuntimeError, ConnectionError):
            return None

    def count(self, text):
        reply = self.try_ask("count " + text)
        return int(reply) if reply and reply.isdigit() else 0


def monitor(command):
    s = socket.socket(socket.AF_UNIX)
    s.connect(os.path.join(B, "monitor.sock"))
    s.settimeout(30)
    s.sendall(command.encode() + b"\n")
    time.sleep(0.5)
    try:
        s.recv(65536)
    except OSError:
        pass
    s.close()


def screen(name):
    """The panel as the emulator shows it, saved as NAME.ppm: its pixels."""
    path = os.path.join(B, name + ".ppm")
    if os.path.exists(path):
        os.remove(path)
    monitor("screendump " + path)
    for _ in range(50):
        if os.path.exists(path) and os.path.getsize(path) > 1280 * 800 * 3:
            break
        time.sleep(0.2)
    with open(path, "rb") as f:
        data = f.read()
    return data[-1280 * 800 * 3:]


def colours(pixels):
    return len(set(pixels[i:i + 3] for i in range(0, len(pixels), 3 * 97)))


def differs(a, b):
    return sum(1 for i in range(0, len(a), 3 * 31) if a[i:i + 3] != b[i:i + 3])


def main():
    agent = Agent()
    if wait("the board's agent answers", BOOT_LIMIT, agent.connect) is None:
        return 1
    if wait("the pendant's home page (main window shown on eglfs)", BOOT_LIMIT,
            lambda: agent.count("pendant running") >= 1) is None:
        return 1
    say("power-on to home page: %.0f s" % (time.monotonic() - START))
    time.sleep(3)  # the first frames of the main window
    home = screen("home")
    if colours(home) < 20:
        failures.append("the home page is on the panel")
        say("FAILED: the panel shows %d colours only" % colours(home))

    # A touch opens Login; Cancel closes it.
    agent.ask("tap %d %d" % LOGIN)
    if wait("a touch on Login changes the screen", 30, lambda: differs(screen("login"), home) > 500, 2) is not None:
        agent.ask("tap %d %d" % LOGIN_CANCEL)
        wait("Cancel brings the home page back", 30, lambda: differs(screen("back"), home) < 200, 2)

    # The controller goes away: the pendant ends (lost link), is started
    # again and comes back once the controller does.
    lost = agent.count("exit status 12")
    agent.ask("controller-stop")
    wait("the pendant ends with the lost-link status", 120, lambda: agent.count("exit status 12") > lost)
    wait("the pendant is started again and waits", 60, lambda: agent.count("settings from") >= 2)
    agent.ask("controller-start")
    wait("the pendant's home page after the controller returned", RESTART_LIMIT,
         lambda: agent.count("pendant running") >= 2)
    time.sleep(3)
    home = screen("home2")

    # Power -> Yes: the board powers off and the emulator ends.
    agent.ask("tap %d %d" % POWER)
    time.sleep(3)
    screen("power")
    agent.ask("tap %d %d" % POWER_YES)
    wait("the board powered off", POWER_OFF_LIMIT, lambda: not qemu_running())

    say("%d failed: %s" % (len(failures), ", ".join(failures)) if failures else "all board checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
