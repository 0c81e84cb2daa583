#!/usr/bin/env python3
"""The emulated board's test agent: answers the board checks on the host over
a virtio serial port, one request a line ("ID REQUEST"), one reply a line
("ID ok ..." or "ID err ..."). It owns a touchscreen (uinput) so that the checks touch the panel
as a finger would, and reports what it sees of the pendant. It serves fixed
requests only; nothing it reads is run.

  count TEXT        lines of the pendant's log holding TEXT
  tap X Y           a short touch at panel pixel X, Y
  down X Y / up     a touch held until up
  controller LINE   a line to the virtual controller's control channel; its reply
  controller-stop / controller-start
  version           the installed pendant package's version
  boot              this boot's id
"""
import glob
import os
import socket
import subprocess
import sys
import time

import evdev
from evdev import ecodes as e

PORT = "/dev/virtio-ports/qx90.board"
LOG = "/var/lib/qx90-pendant/wd/Infolog"
WIDTH, HEIGHT = 1280, 800
CONTROL = ("127.0.0.1", int(os.environ.get("QX90_CONTROL_PORT", "12346")))


def touchscreen():
    caps = {
        e.EV_KEY: [e.BTN_TOUCH],
        e.EV_ABS: [
            (e.ABS_X, evdev.AbsInfo(0, 0, WIDTH - 1, 0, 0, 0)),
            (e.ABS_Y, evdev.AbsInfo(0, 0, HEIGHT - 1, 0, 0, 0)),
            (e.ABS_MT_SLOT, evdev.AbsInfo(0, 0, 9, 0, 0, 0)),
            (e.ABS_MT_TRACKING_ID, evdev.AbsInfo(0, 0, 65535, 0, 0, 0)),
            (e.ABS_MT_POSITION_X, evdev.AbsInfo(0, 0, WIDTH - 1, 0, 0, 0)),
            (e.ABS_MT_POSITION_Y, evdev.AbsInfo(0, 0, HEIGHT - 1, 0, 0, 0)),
        ],
    }
    return evdev.UInput(caps, name="qx90-board touchscreen", input_props=[e.INPUT_PROP_DIRECT])


class Finger:
    def __init__(self, ui):
        self.ui = ui
        self.tracking = 0

    def down(self, x, y):
        self.tracking += 1
        for code, value in ((e.ABS_MT_SLOT, 0), (e.ABS_MT_TRACKING_ID, self.tracking), (e.ABS_MT_POSITION_X, x),
                            (e.ABS_MT_POSITION_Y, y), (e.ABS_X, x), (e.ABS_Y, y)):
            self.ui.write(e.EV_ABS, code, value)
        self.ui.write(e.EV_KEY, e.BTN_TOUCH, 1)
        self.ui.syn()

    def up(self):
        self.ui.write(e.EV_ABS, e.ABS_MT_SLOT, 0)
        self.ui.write(e.EV_ABS, e.ABS_MT_TRACKING_ID, -1)
        self.ui.write(e.EV_KEY, e.BTN_TOUCH, 0)
        self.ui.syn()


def log_lines():
    lines = []
    for name in glob.glob(LOG + "*"):
        with open(name, errors="replace") as f:
            lines.extend(f)
    return lines


# The log is kept across boots: only what this boot's pendant wrote counts.
EARLIER = log_lines()


def count(text):
    return str(sum(text in line for line in log_lines()) - sum(text in line for line in EARLIER))


def controller(line):
    with socket.create_connection(CONTROL, timeout=10) as s:
        s.sendall(line.encode() + b"\n")
        reply = b""
        while not reply.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            reply += chunk
    return reply.decode(errors="replace").strip()


def pixel(word):
    value = int(word)
    if not 0 <= value < max(WIDTH, HEIGHT):
        raise ValueError("off the panel: %d" % value)
    return value


def serve(finger, request):
    word, _, rest = request.partition(" ")
    if word == "count":
        return count(rest)
    if word == "tap":
        x, y = map(pixel, rest.split())
        finger.down(x, y)
        time.sleep(0.1)
        finger.up()
        return ""
    if word == "down":
        x, y = map(pixel, rest.split())
        finger.down(x, y)
        return ""
    if word == "up":
        finger.up()
        return ""
    if word == "controller":
        return controller(rest)
    if word in ("controller-stop", "controller-start"):
        subprocess.run(["systemctl", word.split("-")[1], "qx90-board-controller.service"], check=True)
        return ""
    if word == "boot":
        with open("/proc/sys/kernel/random/boot_id") as f:
            return f.read().strip()
    if word == "version":
        return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "qx90-pendant"], check=True,
                              capture_output=True, text=True).stdout
    raise ValueError("unknown request " + word)


def main():
    finger = Finger(touchscreen())
    # udev may name the port a moment after the agent started; lines come
    # once the host listens.
    while not os.path.exists(PORT):
        time.sleep(0.2)
    with open(PORT, "r+b", buffering=0) as port:
        pending = b""
        while True:
            chunk = port.read(4096)
            if not chunk:
                time.sleep(0.2)
                continue
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                tag, _, request = line.decode(errors="replace").strip().partition(" ")
                if not request:
                    continue
                try:
                    reply = "ok " + serve(finger, request)
                except Exception as ex:  # noqa: BLE001 - the reply tells the host
                    reply = "err %s" % ex
                port.write(("%s %s" % (tag, reply.strip())).encode() + b"\n")


if __name__ == "__main__":
    sys.exit(main())
