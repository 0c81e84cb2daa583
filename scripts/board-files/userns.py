#!/usr/bin/env python3
"""Runs a command as root of a user namespace of its own (ids 0-65535 mapped
one to one), in mount and process namespaces of its own, with a binfmt_misc
of its own that runs 32-bit Arm programs through qemu-user: nothing is
registered for the whole machine. Needs binfmt_misc per user namespace
(Linux 6.7 or later) and the right to map ids (root).
    userns.py QEMU_ARM COMMAND [ARG ...]"""
import ctypes
import os
import subprocess
import sys

CLONE_NEWNS = 0x00020000
CLONE_NEWUSER = 0x10000000
CLONE_NEWPID = 0x20000000
# The ELF header of a 32-bit little-endian Arm program, and what of it counts.
ARM_MAGIC = r"\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00"
ARM_MASK = r"\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff"

libc = ctypes.CDLL(None, use_errno=True)


def unshare(flags):
    if libc.unshare(flags) != 0:
        err = ctypes.get_errno()
        raise OSError(err, "unshare: " + os.strerror(err))


def inside(qemu, argv):
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    subprocess.run(["mount", "-t", "proc", "proc", "/proc"], check=True)
    subprocess.run(["mount", "-t", "binfmt_misc", "binfmt_misc", "/proc/sys/fs/binfmt_misc"], check=True)
    with open("/proc/sys/fs/binfmt_misc/register", "w") as f:
        # F: qemu is opened now, so that it runs inside any chroot as well.
        f.write(":qemu-arm:M::%s:%s:%s:F" % (ARM_MAGIC, ARM_MASK, qemu))
    os.execvp(argv[0], argv)


def main():
    qemu, argv = sys.argv[1], sys.argv[2:]
    ready_r, ready_w = os.pipe()
    mapped_r, mapped_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID)
        os.write(ready_w, b"1")
        os.read(mapped_r, 1)
        os.setgid(0)
        os.setuid(0)
        child = os.fork()  # the first process of the new process namespace
        if child == 0:
            try:
                inside(qemu, argv)
            except Exception as e:  # noqa: BLE001 - reported, then the namespace ends
                print("userns: %s" % e, file=sys.stderr)
            os._exit(127)
        _, status = os.waitpid(child, 0)
        os._exit(os.waitstatus_to_exitcode(status) & 0xFF)
    os.read(ready_r, 1)
    for name in ("uid_map", "gid_map"):
        with open("/proc/%d/%s" % (pid, name), "w") as f:
            f.write("0 0 65536\n")
    os.write(mapped_w, b"1")
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)


if __name__ == "__main__":
    main()
