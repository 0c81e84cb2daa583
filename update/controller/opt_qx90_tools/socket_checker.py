#!/usr/bin/env python
# Link watcher: watches the pendant program through its command connection and
# stops the robot's motion (abortm) as soon as that connection closes or the
# pendant stops talking on it, then keeps motion stopped until the pendant is
# back. One watcher per controller: a newer one replaces an older one. Detaches
# and prints one line once it is watching.
#
# The pendant's alarm watch asks for the queue length ten times a second, so a
# live pendant is never quiet for long; while it waits for the answer to a
# long synchronous motion it is quiet but owed a reply, which is not silence.
import errno
import os
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.environ.get("QX90_ROOT", "").rstrip("/") + "/usr/lib/python2.7/site-packages")
import qx90sys  # noqa: E402

POLL = 0.05  # seconds between looks at the pendant's connection
SILENT_MS = 500  # a pendant owed nothing and quiet this long counts as gone
STALLED_MS = 300  # quiet this long while our reply is being resent: the way is cut
PING_MISSES_TO_STOP = 3  # only where the connection table cannot be read
PID_FILE = qx90sys.path("/tmp/socket_checker.pid")

NETLINK_SOCK_DIAG = 4
SOCK_DIAG_BY_FAMILY = 20
NLM_F_REQUEST, NLM_F_DUMP = 0x1, 0x300
NLMSG_ERROR, NLMSG_DONE = 2, 3
INET_DIAG_INFO = 2
TCP_ESTABLISHED = 1


def tcp_connections(family, port):
    """(peer address, peer port, ms since data came in, ms since data went out,
    retransmissions pending) of every established TCP connection whose local
    port is `port`."""
    s = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, NETLINK_SOCK_DIAG)
    try:
        req = struct.pack("=BBBBI", family, socket.IPPROTO_TCP, 1 << (INET_DIAG_INFO - 1), 0,
                          1 << TCP_ESTABLISHED) + b"\0" * 48
        s.sendto(struct.pack("=IHHII", 16 + len(req), SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST | NLM_F_DUMP, 1, 0) + req,
                 (0, 0))
        out = []
        alen = 4 if family == socket.AF_INET else 16
        while True:
            data = s.recv(1 << 16)
            off = 0
            while off + 16 <= len(data):
                length, kind = struct.unpack_from("=IH", data, off)
                if kind == NLMSG_DONE or length < 16:
                    return out
                if kind == NLMSG_ERROR:
                    raise OSError("connection table refused")
                body, end = off + 16, min(off + length, len(data))
                sport, dport = struct.unpack_from("!HH", data, body + 4)
                peer = data[body + 24:body + 24 + alen]
                a, info = body + 72, None
                while a + 4 <= end:
                    size, atype = struct.unpack_from("=HH", data, a)
                    if size < 4:
                        break
                    if atype == INET_DIAG_INFO and size >= 4 + 60:
                        # tcp_info: tcpi_retransmits at 2, tcpi_last_data_sent at 44,
                        # tcpi_last_data_recv at 52
                        retrans = struct.unpack_from("=B", data, a + 4 + 2)[0]
                        sent, _, recv = struct.unpack_from("=III", data, a + 4 + 44)
                        info = (recv, sent, retrans)
                    a += (size + 3) & ~3
                if sport == port and info:
                    out.append((peer, dport) + info)
                off += (length + 3) & ~3
            if not data:
                return out
    finally:
        s.close()


def talking(conn):
    _, _, since_in, since_out, retrans = conn
    # A request newer than our last reply: the pendant waits for us.
    if since_in < since_out:
        return True
    # Resending a reply counts as sending, but a pendant that neither
    # acknowledges it nor asks anything is cut off.
    if retrans and since_in > STALLED_MS:
        return False
    return since_out < SILENT_MS


class Stopper(object):
    """One kept command connection for abortm, so that a stalled command port
    costs a time-out instead of a new connection every round."""

    def __init__(self):
        self.sock = None
        self.port = None

    def abort(self):
        try:
            if self.sock is None:
                self.sock = socket.create_connection(("127.0.0.1", qx90sys.CMD_PORT), 0.5)
                self.port = self.sock.getsockname()[1]
            self.sock.sendall(('{"cmd": %d, "params": []}' % qx90sys.ABORTM).encode("ascii"))
            reply = b""
            while reply.count(b"{") == 0 or reply.count(b"{") != reply.count(b"}"):
                chunk = self.sock.recv(1024)
                if not chunk:
                    raise IOError("command connection closed")
                reply += chunk
        except (IOError, OSError, socket.timeout):
            self.close()

    def close(self):
        if self.sock is not None:
            self.sock.close()
        self.sock = None
        self.port = None


def answers_ping(addr):
    try:
        with open(os.devnull, "w") as null:
            return subprocess.call(["ping", "-c", "1", "-W", "1", addr], stdout=null, stderr=null) == 0
    except OSError:
        return False


def controller_running():
    # The virtual controller names itself; a watcher outliving it protects nothing.
    pid = os.environ.get("QX90_SIM_PID")
    if not pid:
        return True
    try:
        os.kill(int(pid), 0)
        return True
    except OSError as e:
        return e.errno != errno.ESRCH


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


def detach_and_report(addr):
    """Leaves the caller's session, takes over from an older watcher, and only
    then prints the one line: the caller may end the session (and its process
    group) as soon as it has read that line."""
    r, w = os.pipe()
    if os.fork() > 0:
        os.close(w)
        os.read(r, 1)
        sys.stdout.write("socket_checker watching %s\n" % addr)
        sys.stdout.flush()
        os._exit(0)
    os.close(r)
    os.setsid()
    if os.fork() > 0:
        os._exit(0)
    replace_older_watcher()
    os.write(w, b"x")
    os.close(w)
    fd = os.open(os.devnull, os.O_RDWR)
    for std in (0, 1, 2):
        os.dup2(fd, std)


def pendant_endpoint(given):
    # The pendant's command connection comes from where its secure shell came
    # from; the address it names for itself may be another of its addresses.
    client = os.environ.get("SSH_CLIENT", "").split()
    addr = client[0] if client else given
    for family in (socket.AF_INET, socket.AF_INET6):
        try:
            return family, socket.inet_pton(family, addr), addr
        except (socket.error, ValueError):
            continue
    return None, None, addr


def watch(family, packed, addr):
    stopper = Stopper()
    misses = 0
    while controller_running():
        try:
            present = [c for c in tcp_connections(family, qx90sys.CMD_PORT)
                       if c[0] == packed and c[1] != stopper.port]
            lost = not any(talking(c) for c in present)
        except (IOError, OSError, socket.error):
            misses = 0 if answers_ping(addr) else misses + 1
            lost = misses >= PING_MISSES_TO_STOP
        if lost:
            stopper.abort()  # again every round: motion stays off until the pendant is back
        time.sleep(POLL)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: socket_checker.py PENDANT_ADDRESS\n")
        return 2
    family, packed, addr = pendant_endpoint(sys.argv[1])
    if family is None:
        sys.stderr.write("socket_checker: not an address: %s\n" % addr)
        return 2
    detach_and_report(addr)
    watch(family, packed, addr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
