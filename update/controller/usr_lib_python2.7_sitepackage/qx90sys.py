# Controller-side helpers shared by the pendant's scripts: where things are,
# the live status record, and one-shot commands to the command server.
#
# On a real controller every path is absolute. The virtual controller runs the
# same scripts inside a folder of its own and says where through QX90_ROOT;
# QX90_SHM names its status segment and QX90_CMD_PORT its command port.
# Runs under Python 2.7 (controller) and Python 3 (virtual controller).
import ctypes
import json
import os
import socket

ROOT = os.environ.get("QX90_ROOT", "").rstrip("/")
SHM_NAME = os.environ.get("QX90_SHM", "/qx90shm")
CMD_PORT = int(os.environ.get("QX90_CMD_PORT", "12345"))
ABORTM = 21
RECORD_MAX = 4096


def path(p):
    """Controller path p as seen by this process."""
    return ROOT + p


def read_status():
    """The current status record (one comma-separated line), or raise OSError."""
    lib = ctypes.CDLL(path("/opt/qx90/lib/libqx90shm.so"))
    lib.qx90shm_read.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    lib.qx90shm_read.restype = ctypes.c_int
    buf = ctypes.create_string_buffer(RECORD_MAX)
    n = lib.qx90shm_read(SHM_NAME.encode("ascii"), buf, RECORD_MAX)
    if n < 0:
        raise OSError("status segment %s is not available" % SHM_NAME)
    return buf.raw[:n].decode("ascii", "replace").strip()


def command(cmd, params=None, timeout=3.0):
    """Sends one command to the local command server and returns its result list."""
    s = socket.create_connection(("127.0.0.1", CMD_PORT), timeout)
    try:
        s.sendall(json.dumps({"cmd": cmd, "params": params or []}).encode("ascii"))
        data = b""
        while True:
            chunk = s.recv(1024)
            if not chunk:
                break
            data += chunk
            try:
                return json.loads(data.decode("utf-8")).get("results")
            except ValueError:
                continue
        return None
    finally:
        s.close()
