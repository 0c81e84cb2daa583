#!/usr/bin/env python
# Brings the teach file of a robot program up to date with the teach data the
# program declares (see tolvarteach). Usage: preprocessor.py NAME, where NAME
# is the program's file name without ".py", in the current folder.
#
# Prints one line "CODE,TEXT":
#   3001 the teach file is ready
#   3002 an array exceeds 10 elements
#   3003 more than 100 teach data in total
#   3004 a name is declared twice
#   3009 a declaration is faulty; 3010 the program cannot be read;
#   3011 the existing teach file cannot be read or written
# A refused program leaves its existing teach file untouched. Records that
# persist keep their taught values; an existing file keeps its version marker
# when it is in the current layout; a legacy-layout file is left as it is when
# the declarations did not change, and otherwise rewritten in the current layout.
import os
import sys

sys.path.insert(0, os.environ.get("QX90_ROOT", "").rstrip("/") + "/usr/lib/python2.7/site-packages")
import tolvarteach  # noqa: E402


def legacy_declarations(doc):
    kinds = {1: "position", -1: "joint", -2: "real"}
    out = []
    for entry in doc.get("teachdata", []):
        data = entry.get("data", [])
        kind = kinds.get(data[0].get("coord") if data else None, "real")
        out.append((entry.get("name"), kind, len(data)))
    return out


def run(name):
    # A program is a file of the current folder; a path would let the caller
    # read and write teach files anywhere.
    if not name or "/" in name or name.startswith("."):
        return 3010, "not a program name: %s" % name
    try:
        with open(name + ".py") as f:
            text = f.read()
    except (IOError, OSError) as e:
        return 3010, "cannot read %s.py: %s" % (name, e)
    try:
        decls = tolvarteach.declarations(text)
    except tolvarteach.DeclarationError as e:
        return e.code, str(e)
    doc = None
    if os.path.exists(name):
        try:
            doc = tolvarteach.load(name)
        except (IOError, OSError, ValueError) as e:
            return 3011, "cannot read teach file %s: %s" % (name, e)
    if doc is not None and not tolvarteach.is_current(doc):
        legacy = [(n, k, s) for n, k, s in legacy_declarations(doc)]
        wanted = [(n, k if k != "integer" else "real", s or 1) for n, k, s in decls]
        if legacy == wanted:
            return 3001, name
        doc = None
    out = {"version": doc.get("version") if doc else "100",
           "teach_data": tolvarteach.synchronise(doc, decls),
           "frame_offset": doc.get("frame_offset") if doc else tolvarteach.new_offsets(8),
           "tool_offset": doc.get("tool_offset") if doc else tolvarteach.new_offsets(8)}
    try:
        tolvarteach.save(name, out)
    except (IOError, OSError) as e:
        return 3011, "cannot write teach file %s: %s" % (name, e)
    return 3001, name


def main():
    if len(sys.argv) != 2:
        sys.stdout.write("3010,usage: preprocessor.py NAME\n")
        return 2
    code, text = run(sys.argv[1])
    sys.stdout.write("%d,%s\n" % (code, text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
