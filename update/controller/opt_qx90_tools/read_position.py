#!/usr/bin/env python
# Prints the controller's status record: one line of comma-separated fields
# (position, joints, alarm flags, state bits, model, versions, I/O words).
import os
import sys

sys.path.insert(0, os.environ.get("QX90_ROOT", "").rstrip("/") + "/usr/lib/python2.7/site-packages")
import qx90sys  # noqa: E402


def main():
    try:
        record = qx90sys.read_status()
    except OSError as e:
        sys.stderr.write("read_position: %s\n" % e)
        return 1
    sys.stdout.write(record + "\n")
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
