#!/usr/bin/env python
# Link watcher: pings the pendant once a second and stops the robot's motion
# (abortm) when the pendant stops answering, so that a robot never keeps moving
# after its operator's pendant has gone. One watcher per controller: a newer
# one replaces an older one. Prints one line once it is watching, then detaches.
import os
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.environ.get("QX90_ROOT", "").rstrip("/") + "/usr/lib/python2.7/site-packages")
import qx90sys  # noqa: E402

MISSES_TO_STOP = 3
PERIOD = float(os.environ.get("QX90_WATCH_PERIOD", "1.0"))
PID_FILE = qx90sys.path("/tmp/socket_checker.pid")


def answers(addr):
    try:
        with open(os.devnull, "w") as null:
            return subprocess.call(["ping", "-c", "1", "-W", "1", addr], stdout=null, stderr=null) == 0
    except OSError:
        return False


def controller_up():
    # The watcher belongs to a running controller; once its command server is
    # gone (a stopped virtual controller) there is nothing left to protect.
    try:
        s = socket.create_connection(("127.0.0.1", qx90sys.CMD_PORT), 2.0)
        s.close()
        return True
    except (IOError, OSError):
        return False


def replace_older_watcher():
    try:
        with open(PID_FILE) as f:
            old = int(f.read().strip() or "0")
        if old > 0 and old != os.getpid():
            os.kill(old, signal.SIGTERM)
    except (IOError, OSError, ValueError):
        pass
    tmp = PID_FILE + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(os.getpid()))
    os.rename(tmp, PID_FILE)


def detach():
    if os.fork() > 0:
        os._exit(0)
    os.setsid()
    if os.fork() > 0:
        os._exit(0)


def quiet():
    fd = os.open(os.devnull, os.O_RDWR)
    for std in (0, 1, 2):
        os.dup2(fd, std)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: socket_checker.py PENDANT_ADDRESS\n")
        return 2
    addr = sys.argv[1]
    # Out of the caller's session before the line that lets it close the
    # channel: closing ends the whole group it started.
    detach()
    replace_older_watcher()
    sys.stdout.write("socket_checker watching %s\n" % addr)
    sys.stdout.flush()
    quiet()
    misses = 0
    while controller_up():
        if answers(addr):
            misses = 0
        else:
            misses += 1
            if misses == MISSES_TO_STOP:
                try:
                    qx90sys.command(qx90sys.ABORTM)
                except (IOError, OSError):
                    pass
                return 0
        time.sleep(PERIOD)
    return 0


if __name__ == "__main__":
    sys.exit(main())
