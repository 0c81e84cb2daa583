# Teach data for robot programs on the controller.
#
# A robot program declares the taught values it uses, by name and kind, with
# the calls below; the preprocessor finds these calls in the program text and
# keeps the program's teach file (its name without ".py", in the same folder)
# in step with them:
#
#     from tolvarteach import TeachData
#     td = TeachData(__file__)
#     pick = td.position("pick")        # one position
#     via = td.position("via", 3)       # an array of three positions: via[0..2]
#     home = td.joint("home")           # joint set
#     count = td.integer("count")       # integer; also td.real(), td.pulse()
#
# The name is a literal text, the array size a literal integer (1 to 10).
# At run time each call returns the stored value(s) from the teach file.
import json
import os
import re

KINDS = {"position": 1, "joint": 2, "pulse": 3, "integer": 4, "real": 5}
MAX_ARRAY = 10
MAX_RECORDS = 100
DECLARATION = re.compile(r"\.(position|joint|pulse|integer|real)\(\s*(['\"])(.*?)\2\s*(?:,\s*([^)\s]*)\s*)?\)")

REAL_KEYS = ["PosX", "PosY", "PosZ", "PosRz", "PosRy", "PosRx",
             "Jnt1", "Jnt2", "Jnt3", "Jnt4", "Jnt5", "Jnt6", "VarFloat"]
INT_KEYS = ["PosPosture", "PosMulti", "Pls1", "Pls2", "Pls3", "Pls4", "Pls5", "Pls6",
            "VarInt", "FrameNo", "ToolNo"]
OFFSET_KEYS = ["OfsX", "OfsY", "OfsZ", "OfsRz", "OfsRy", "OfsRx"]


class DeclarationError(Exception):
    def __init__(self, code, text):
        Exception.__init__(self, text)
        self.code = code


def declarations(program_text):
    """[(name, kind, size or None)] in program order; raises DeclarationError."""
    found = []
    names = set()
    total = 0
    for line in program_text.splitlines():
        code = line.split("#", 1)[0]
        for m in DECLARATION.finditer(code):
            kind, name, size = m.group(1), m.group(3), m.group(4)
            if not name or not re.match(r"^[A-Za-z_][A-Za-z0-9_ ]*$", name):
                raise DeclarationError(3009, "bad teach data name %r" % name)
            if size is not None and size != "":
                if not size.isdigit() or int(size) < 1:
                    raise DeclarationError(3009, "bad array size for %s" % name)
                size = int(size)
                if size > MAX_ARRAY:
                    raise DeclarationError(3002, "%s has %d elements (at most %d)" % (name, size, MAX_ARRAY))
            else:
                size = None
            if name in names:
                raise DeclarationError(3004, "%s is declared twice" % name)
            names.add(name)
            total += size or 1
            if total > MAX_RECORDS:
                raise DeclarationError(3003, "more than %d teach data" % MAX_RECORDS)
            found.append((name, kind, size))
    return found


def new_record(idx, name, array, datatype):
    r = {"idx": idx, "PositionName": name, "Array": array, "DataType": datatype,
         "Replace": 0, "DateTime": ""}
    for k in REAL_KEYS:
        r[k] = 0.0
    for k in INT_KEYS:
        r[k] = 0
    r["RobotNo"] = 1
    r["Description"] = ""
    return r


def new_offsets(n):
    out = []
    for i in range(n):
        o = {"idx": i + 1}
        for k in OFFSET_KEYS:
            o[k] = 0.0
        o["RobotNo"] = 1
        o["Description"] = ""
        out.append(o)
    return out


def load(path):
    with open(path) as f:
        return json.load(f)


def is_current(doc):
    try:
        return int(float(doc.get("version"))) >= 100
    except (TypeError, ValueError):
        return False


def save(path, doc):
    """Writes the whole file at once: a reader never sees half a file."""
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(json.dumps(doc, indent=4))
    os.rename(tmp, path)


def synchronise(doc, decls):
    """Teach records for `decls`, keeping the values of records that persist."""
    old = {}
    for r in (doc or {}).get("teach_data", []):
        old[(r.get("PositionName"), r.get("Array"), r.get("DataType"))] = r
    records = []
    for name, kind, size in decls:
        datatype = KINDS[kind]
        for array in (range(size) if size else [-1]):
            r = old.get((name, array, datatype)) or new_record(0, name, array, datatype)
            r["idx"] = len(records) + 1
            records.append(r)
    return records


class TeachData(object):
    """Run-time access for robot programs: values by name from the teach file."""

    def __init__(self, program_file):
        self.path = os.path.splitext(os.path.abspath(program_file))[0]
        self.doc = load(self.path)

    def _values(self, name, keys):
        rows = [r for r in self.doc.get("teach_data", []) if r.get("PositionName") == name]
        vals = [[r.get(k) for k in keys] for r in sorted(rows, key=lambda r: r.get("Array", -1))]
        if len(rows) == 1 and rows[0].get("Array", -1) == -1:
            return vals[0]
        return vals

    def position(self, name, size=None):
        return self._values(name, ["PosX", "PosY", "PosZ", "PosRz", "PosRy", "PosRx",
                                   "PosPosture", "PosMulti", "ToolNo"])

    def joint(self, name, size=None):
        return self._values(name, ["Jnt1", "Jnt2", "Jnt3", "Jnt4", "Jnt5", "Jnt6"])

    def pulse(self, name, size=None):
        return self._values(name, ["Pls1", "Pls2", "Pls3", "Pls4", "Pls5", "Pls6"])

    def integer(self, name, size=None):
        return self._values(name, ["VarInt"])

    def real(self, name, size=None):
        return self._values(name, ["VarFloat"])
