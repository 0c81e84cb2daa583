#!/usr/bin/env python3
"""Writes the pendant's Qt Designer forms (_uiFiles/*.ui).

The forms are committed; the program loads the .ui files, not this script.
The screen is a fixed 1280 x 800 touch panel, so the forms use absolute
geometry: every widget keeps its place and the cover labels can lie exactly
over the panels they block.

Run:  python3 scripts/gen_forms.py           (rewrites every form in _uiFiles/)
      python3 scripts/gen_forms.py --check   (fails when the committed forms differ)
"""
import filecmp
import glob
import os
import sys
import tempfile
from xml.sax.saxutils import escape

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "_uiFiles")

FONT = '"esamanru"'
BLUE = "#3672DF"
DARK = "#2E5599"
PRESSED = "#78C3FF"
PRESSED_BORDER = "#5B86A8"
AMBER = "#FFC107"
NAVY = "#203864"
TAB_SEL = "#4472C4"
IO_PANEL = "#CCE1F1"
GREY = "#6E6E6E"


# ---------------------------------------------------------------- widget tree
class W:
    def __init__(self, cls, name, geo=None, props=None, children=None, attrs=None, extra=None, fill=False):
        self.fill = fill  # children fill the widget through a margin-less grid layout
        self.cls = cls
        self.name = name
        self.geo = geo
        self.props = props or {}
        self.children = children or []
        self.attrs = attrs or {}
        self.extra = extra or []  # raw xml lines (columns, rows, items)


class Enum(str):
    pass


class Set(str):
    pass


class Pix(str):
    pass


class Dyn:
    """Dynamic (non-standard) property, e.g. a style role."""

    def __init__(self, value):
        self.value = value


def prop_xml(name, value):
    std = ""
    if isinstance(value, Dyn):
        std = ' stdset="0"'
        value = value.value
    if isinstance(value, bool):
        v = "<bool>%s</bool>" % ("true" if value else "false")
    elif isinstance(value, Enum):
        v = "<enum>%s</enum>" % value
    elif isinstance(value, Set):
        v = "<set>%s</set>" % value
    elif isinstance(value, Pix):
        v = "<pixmap>%s</pixmap>" % escape(value)
    elif isinstance(value, int):
        v = "<number>%d</number>" % value
    elif isinstance(value, float):
        v = "<double>%s</double>" % value
    elif isinstance(value, tuple) and len(value) == 4:
        v = "<rect><x>%d</x><y>%d</y><width>%d</width><height>%d</height></rect>" % value
    elif isinstance(value, tuple) and len(value) == 2:
        v = "<size><width>%d</width><height>%d</height></size>" % value
    else:
        v = "<string>%s</string>" % escape(str(value))
    return '<property name="%s"%s>%s</property>' % (name, std, v)


def attr_xml(name, value):
    if isinstance(value, bool):
        v = "<bool>%s</bool>" % ("true" if value else "false")
    elif isinstance(value, Enum):
        v = "<enum>%s</enum>" % value
    elif isinstance(value, int):
        v = "<number>%d</number>" % value
    else:
        v = "<string>%s</string>" % escape(str(value))
    return '<attribute name="%s">%s</attribute>' % (name, v)


def emit(w, out, depth):
    ind = " " * depth
    out.append('%s<widget class="%s" name="%s">' % (ind, w.cls, w.name))
    for k, v in w.attrs.items():
        out.append(ind + " " + attr_xml(k, v))
    if w.geo is not None:
        out.append(ind + " " + prop_xml("geometry", tuple(w.geo)))
    for k, v in w.props.items():
        out.append(ind + " " + prop_xml(k, v))
    for line in w.extra:
        out.append(ind + " " + line)
    if w.fill:
        out.append(ind + ' <layout class="QGridLayout" name="%sLayout">' % w.name)
        for side in ("leftMargin", "topMargin", "rightMargin", "bottomMargin", "spacing"):
            out.append(ind + "  " + prop_xml(side, 0))
        for c in w.children:
            out.append(ind + '  <item row="0" column="0">')
            emit(c, out, depth + 3)
            out.append(ind + "  </item>")
        out.append(ind + " </layout>")
    else:
        for c in w.children:
            emit(c, out, depth + 1)
    out.append("%s</widget>" % ind)


def write_form(filename, root, actions=(), toolbars=()):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">', " <class>%s</class>" % root.name]
    body = []
    emit(root, body, 1)
    if actions or toolbars:
        # QMainWindow: toolbars and actions go inside the top-level widget
        body.pop()  # </widget>
        for tb in toolbars:
            emit(tb, body, 2)
        for a in actions:
            body.append('  <action name="%s">' % a.name)
            for k, v in a.props.items():
                body.append("   " + prop_xml(k, v))
            body.append("  </action>")
        body.append(" </widget>")
    out += body
    out += [" <resources/>", " <connections/>", "</ui>", ""]
    path = os.path.join(OUT, filename)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    os.replace(tmp, path)


# ------------------------------------------------------------------ factories
_auto = {}


def auto(prefix):
    _auto[prefix] = _auto.get(prefix, 0) + 1
    return "%s_%d" % (prefix, _auto[prefix])


def label(name, geo, text="", align="Qt::AlignCenter", role=None, wrap=False, **props):
    p = {"text": text}
    if align:
        p["alignment"] = Set(align)
    if wrap:
        p["wordWrap"] = True
    if role:
        p["role"] = Dyn(role)
    p.update(props)
    return W("QLabel", name or auto("cap"), geo, p)


def caption(geo, text, align="Qt::AlignLeft|Qt::AlignVCenter", role="caption"):
    return label(None, geo, text, align=align, role=role)


def picture(name, geo, file):
    return W("QLabel", name, geo, {"text": "", "pixmap": Pix(file), "scaledContents": True,
                                   "alignment": Set("Qt::AlignCenter")})


def button(name, geo, text="", checkable=False, enabled=True, role=None, **props):
    p = {"text": text}
    if checkable:
        p["checkable"] = True
    if not enabled:
        p["enabled"] = False
    if role:
        p["role"] = Dyn(role)
    p.update(props)
    return W("QPushButton", name, geo, p)


def radio(name, geo, text, checked=False, **props):
    p = {"text": text}
    if checked:
        p["checked"] = True
    p.update(props)
    return W("QRadioButton", name, geo, p)


def check(name, geo, text, checked=False, **props):
    p = {"text": text}
    if checked:
        p["checked"] = True
    p.update(props)
    return W("QCheckBox", name, geo, p)


def edit(name, geo, text="", readonly=False, align="Qt::AlignRight|Qt::AlignVCenter", **props):
    p = {"text": text}
    if readonly:
        p["readOnly"] = True
    if align:
        p["alignment"] = Set(align)
    p.update(props)
    return W("QLineEdit", name, geo, p)


def frame(name, geo, children, role="panel"):
    p = {"frameShape": Enum("QFrame::NoFrame")}
    if role:
        p["role"] = Dyn(role)
    return W("QFrame", name or auto("frm"), geo, p, children)


def group(name, geo, children):
    """Invisible holder: radio buttons in one group are exclusive."""
    return W("QWidget", name or auto("grp"), geo, {}, children)


def page(name, children, title=None):
    attrs = {"title": title} if title is not None else {}
    return W("QWidget", name, None, {}, children, attrs)


def stack(name, geo, pages, current=0):
    return W("QStackedWidget", name, geo, {"currentIndex": current}, pages)


def tabs(name, geo, pages, current=0):
    return W("QTabWidget", name, geo, {"currentIndex": current}, pages)


def text_item(tag, text, align=None):
    s = '<%s><property name="text"><string>%s</string></property>' % (tag, escape(text))
    if align:
        s += '<property name="textAlignment"><set>%s</set></property>' % align
    return s + "</%s>" % tag


def table(name, geo, columns=(), rows=(), cells=None, header=True, vheader=False, cell_size=None, **props):
    extra = [text_item("column", c) for c in columns] + [text_item("row", r) for r in rows]
    for (r, c), t in sorted((cells or {}).items()):
        extra.append('<item row="%d" column="%d"><property name="text"><string>%s</string></property>'
                     '<property name="textAlignment"><set>AlignCenter</set></property></item>' % (r, c, escape(t)))
    attrs = {"horizontalHeaderVisible": header, "verticalHeaderVisible": vheader}
    p = {"editTriggers": Set("QAbstractItemView::NoEditTriggers")}
    if cell_size:
        # A fixed grid that fits its widget exactly: no scroll bars, no frame.
        attrs["horizontalHeaderDefaultSectionSize"] = cell_size[0]
        attrs["horizontalHeaderMinimumSectionSize"] = 10
        attrs["verticalHeaderDefaultSectionSize"] = cell_size[1]
        attrs["verticalHeaderMinimumSectionSize"] = 10
        p["horizontalScrollBarPolicy"] = Enum("Qt::ScrollBarAlwaysOff")
        p["verticalScrollBarPolicy"] = Enum("Qt::ScrollBarAlwaysOff")
        p["frameShape"] = Enum("QFrame::NoFrame")
    p.update(props)
    return W("QTableWidget", name, geo, p, attrs=attrs, extra=extra)


def tree(name, geo, columns, items=(), **props):
    extra = [text_item("column", c) for c in columns]

    def item_xml(it):
        text, subs = it
        s = '<item><property name="text"><string>%s</string></property>' % escape(text)
        for sub in subs:
            s += item_xml((sub, []))
        return s + "</item>"

    extra += [item_xml(it) for it in items]
    return W("QTreeWidget", name, geo, props, extra=extra)


def textedit(name, geo, readonly=False, **props):
    p = {}
    if readonly:
        p["readOnly"] = True
    p.update(props)
    return W("QTextEdit", name, geo, p)


def cover(name, geo, text):
    """Label lying over a panel: while shown it takes the touches meant for the panel."""
    return label(name, geo, text, role="cover", wrap=True)


# ------------------------------------------------------------------- styling
BASE_STYLE = """
* { font-family: "esamanru"; }
QWidget { font: 14pt "esamanru"; color: #000000; }
QDialog { background-color: #E9EEF4; }
QLabel { font: bold 14pt "esamanru"; background: transparent; }
QLabel[role="caption"] { font: bold 12pt "esamanru"; color: #203864; }
QLabel[role="title"] { font: bold 18pt "esamanru"; color: #FFFFFF; background-color: #2E5599;
    border-radius: 5px; padding-left: 12px; }
QLabel[role="value"] { font: bold 14pt "esamanru"; background-color: #FFFFFF; border: 2px solid #2E5599;
    border-radius: 5px; padding: 0px 8px; }
QLabel[role="cover"] { font: bold 20pt "esamanru"; color: #000000; background-color: rgba(255, 255, 255, 240);
    border: 2px dashed #6E6E6E; border-radius: 8px; }
QLabel[role="help"] { font: 14pt "esamanru"; background-color: #FFFFFF; padding: 16px; }
QFrame[role="panel"] { background-color: rgba(255, 255, 255, 235); border: 2px solid #2E5599; border-radius: 8px; }
QFrame[role="iopanel"] { background-color: #CCE1F1; border: 2px solid #2E5599; border-radius: 8px; }
QFrame[role="line"] { background-color: #2E5599; }
QPushButton { background-color: #3672DF; color: #FFFFFF; font: bold 14pt "esamanru";
    border: 3px solid #2E5599; border-radius: 6px; padding: 2px; }
QPushButton:pressed { background-color: #78C3FF; border: 3px solid #5B86A8; }
QPushButton:checked { background-color: #FFC107; color: #000000; }
QPushButton:disabled { background-color: #6E6E6E; color: #D9D9D9; border: 3px solid #5A5A5A; }
QPushButton[role="small"] { font: bold 12pt "esamanru"; }
QLineEdit { background-color: #FFFFFF; font: bold 14pt "esamanru"; border: 2px solid #2E5599;
    border-radius: 5px; padding: 0px 6px; }
QLineEdit:read-only { background-color: #F4F6F9; }
QLineEdit:disabled { color: #A6A6A6; }
QTextEdit { background-color: #FFFFFF; font: 14pt "esamanru"; border: 2px solid #2E5599; border-radius: 5px; }
QRadioButton { font: bold 14pt "esamanru"; spacing: 8px; background: transparent; }
QRadioButton::indicator { width: 30px; height: 30px; }
QRadioButton::indicator:unchecked { image: url(../image/QRadioButton/QRadiobutton_unchecked.png); }
QRadioButton::indicator:checked { image: url(../image/QRadioButton/QRadiobutton_checked.png); }
QRadioButton:disabled { color: #A6A6A6; }
QCheckBox { font: bold 12pt "esamanru"; spacing: 8px; background: transparent; }
QCheckBox::indicator { width: 25px; height: 25px; }
QCheckBox::indicator:unchecked { image: url(../image/Button_general/button_checkBox_off.png); }
QCheckBox::indicator:checked { image: url(../image/Button_general/button_checkBox_on.png); }
QTableWidget, QTreeWidget { background-color: #FFFFFF; font: 14pt "esamanru"; border: 2px solid #2E5599;
    gridline-color: #B3C3DA; selection-background-color: #78C3FF; selection-color: #000000; }
QHeaderView::section { background-color: #203864; color: #FFFFFF; font: bold 12pt "esamanru";
    border: 1px solid #2E5599; padding: 4px; }
QComboBox { background-color: #FFFFFF; font: bold 14pt "esamanru"; border: 2px solid #2E5599;
    border-radius: 5px; padding-left: 8px; min-width: 72px; min-height: 44px; }
QComboBox::drop-down { width: 44px; border-left: 2px solid #2E5599; }
QComboBox::down-arrow { image: url(../image/Button_general/button_combo_arrow.png); width: 24px; height: 16px; }
QComboBox QAbstractItemView { font: bold 14pt "esamanru"; background-color: #FFFFFF; }
QComboBox QAbstractItemView::item { min-height: 48px; }
QScrollBar:vertical { width: 30px; background: #E0E6EE; }
QScrollBar:horizontal { height: 30px; background: #E0E6EE; }
QScrollBar::handle { background: #2E5599; border-radius: 6px; min-height: 40px; min-width: 40px; }
QTabWidget::pane { border: 2px solid #2E5599; background-color: rgba(255, 255, 255, 235); top: -2px; }
QTabBar::tab { background-color: #203864; color: #FFFFFF; font: bold 14pt "esamanru"; border: 2px solid #000000;
    border-top-left-radius: 5px; border-top-right-radius: 5px; min-width: 120px; min-height: 40px; padding: 0px 8px; }
QTabBar::tab:selected { background-color: #4472C4; }
QSlider { background-color: #FFFFFF; }
QSlider::groove:horizontal { height: 35px; background: #D6D6D6; border-radius: 4px; }
QSlider::sub-page:horizontal { background: #203864; border-radius: 4px; }
QSlider::handle:horizontal { image: url(../image/Button_general/button_slider.png); width: 100px; height: 40px;
    margin: -4px 0px; }
QSlider::handle:horizontal:pressed { image: url(../image/Button_general/button_slider_click.png); }
"""


def picture_button_css(name, normal, pressed=None):
    s = "QPushButton#%s { border-image: url(%s); background: transparent; border: none; }" % (name, normal)
    if pressed:
        s += "\nQPushButton#%s:pressed { border-image: url(%s); }" % (name, pressed)
    return s


def toggle_css(name, off, on):
    return ("QPushButton#%s { image: url(%s); background-color: #FFFFFF; border: 2px solid #2E5599; border-radius: 6px; }\n"
            "QPushButton#%s:checked { image: url(%s); background-color: #FFFFFF; }\n"
            "QPushButton#%s:disabled { background-color: #FFFFFF; border: 2px solid #2E5599; }") % (name, off, name, on, name)


# =============================================================== TP_9.ui
PAGE_W, PAGE_H = 1194, 711
MAIN_CSS = []


def main_page():
    models = [
        ("VexoPage", "vexoImage", "Vexo.png", "vexoModelName", "QMH", "6-axis articulated arm"),
        ("ScaraPage", "scaraImage", "Scara.png", "scaraModelName", "QMJ", "SCARA"),
        ("DeltaPage", "deltaImage", "Delta.png", "deltaModelName", "QMK", "Delta"),
        ("LinearPage", "linearImage", "Cartesian.png", "linearModelName_2", "QML", "Single linear axis"),
        ("TWUPage", "TWUImage", "TWU.png", "TWUModelName", "TWU", "2-axis with external I/O"),
        ("MorvelPage", "MorvelImage", "img_Dravo.png", "MorvelName", "QMN", "4-axis customer model"),
    ]
    mpages = []
    for pg, img, file, lbl, code, desc in models:
        mpages.append(page(pg, [
            picture(img, (10, 10, 340, 340), "../image/Main/" + file),
            caption((362, 20, 170, 30), "MODEL"),
            label(lbl, (362, 54, 170, 44), code, role="value"),
            label(None, (362, 110, 170, 80), desc, wrap=True, align="Qt::AlignLeft|Qt::AlignTop"),
        ]))
    mpages.append(page("NonePage", [
        label(None, (10, 10, 340, 340), "No robot\nidentified yet", role="value"),
        caption((362, 20, 170, 30), "MODEL"),
        label("linearModelName_4", (362, 54, 170, 44), "None", role="value"),
    ]))

    # Two columns of short values, with the longer texts (controller software
    # version and build, date and time) on rows of their own.
    info = [label(None, (0, 0, 560, 40), "ROBOT INFORMATION", role="title", align="Qt::AlignLeft|Qt::AlignVCenter")]
    for cap, name, txt, x, y, w in [("Serial No.", "serialNum", "-", 10, 48, 150),
                                    ("Axes", "axisNum", "-", 285, 48, 150),
                                    ("MCS Version", "MCSVersion", "-", 10, 94, 426),
                                    ("HW Version", "HWVersion", "-", 10, 140, 150),
                                    ("TP Ver.", "versionNumber", "", 285, 140, 150),
                                    ("Date / Time", "dateTimeEdit", "----.--.--   --:--:--", 10, 186, 250)]:
        info.append(caption((x, y, 110, 40), cap))
        info.append(label(name, (x + 112, y, w, 40), txt, role="value"))

    return page("mainPage", [
        frame("mainModelFrame", (20, 20, 560, 420), [
            label(None, (0, 0, 560, 40), "ROBOT MODEL", role="title", align="Qt::AlignLeft|Qt::AlignVCenter"),
            stack("modelWidget", (10, 50, 540, 360), mpages, current=len(mpages) - 1),
        ]),
        frame("mainInfoFrame", (20, 456, 560, 235), info),
        frame("mainStatusFrame", (600, 20, 574, 150), [
            label(None, (0, 0, 574, 40), "PENDANT", role="title", align="Qt::AlignLeft|Qt::AlignVCenter"),
            caption((10, 48, 60, 44), "Level"),
            label("modeName", (72, 48, 200, 44), "GUEST", role="value"),
            caption((286, 48, 80, 44), "Account"),
            label("accountLabel2", (368, 48, 196, 44), "guest", role="value"),
            caption((10, 98, 60, 44), "Temp."),
            label("TempertureStat", (72, 98, 120, 44), "-", role="value"),
            caption((202, 98, 44, 44), "CPU"),
            label("CPUStat", (248, 98, 110, 44), "-", role="value"),
            caption((368, 98, 80, 44), "Memory"),
            label("MemoryStat", (450, 98, 114, 44), "-", role="value"),
        ]),
        frame("mainMemoFrame", (600, 184, 574, 290), [
            label(None, (0, 0, 574, 40), "MEMO", role="title", align="Qt::AlignLeft|Qt::AlignVCenter"),
            textedit("memoEdit", (10, 48, 554, 178)),
            button("memoClearBtn", (444, 232, 120, 50), "Clear"),
        ]),
        frame("mainContactFrame", (600, 488, 574, 203), [
            label(None, (0, 0, 574, 40), "SERVICE CONTACT", role="title", align="Qt::AlignLeft|Qt::AlignVCenter"),
        ] + sum([[caption((10, 46 + i * 39, 90, 36), cap),
                  edit(name, (102, 46 + i * 39, 462, 36), readonly=True, align="Qt::AlignLeft|Qt::AlignVCenter")]
                 for i, (cap, name) in enumerate([("Company", "companyEdit"), ("E-mail", "emailEdit"),
                                                  ("Phone", "phoneEdit"), ("Web", "siteEdit")])], [])),
    ])


def teaching_page():
    css = MAIN_CSS
    # ---- left column: file lists, position table, record editing
    L = 8
    header = [
        edit("tchFileNameEdit", (L, 8, 260, 44), "Teach File Name*", readonly=True,
             align="Qt::AlignLeft|Qt::AlignVCenter"),
        group("tchModeGroup", (276, 8, 332, 44), [
            radio("tchNormalModeBtn", (0, 0, 150, 44), "Normal"),
            radio("tchAdvanceModeBtn", (160, 0, 172, 44), "Advanced", checked=True, checkable=True),
        ]),
        edit("tchFilePosName", (L, 58, 260, 44), "Position Data Name*", readonly=True,
             align="Qt::AlignLeft|Qt::AlignVCenter", enabled=False),
        button("tchFileSelectBtn", (276, 58, 100, 44), "Files"),
        button("tchPosSelectBtn", (382, 58, 110, 44), "Positions", enabled=False),
        button("tchAddTarget", (498, 58, 110, 44), "Add Target", role="small"),
    ]
    css.append("QLineEdit#tchFileNameEdit, QLineEdit#tchFilePosName { color: #A6A6A6; background: transparent;"
               " border: none; border-bottom: 2px solid #2E5599; border-radius: 0px; }")

    file_page = page("tchFilePage", [
        W("QComboBox", "tchFileShowOpt", (0, 0, 300, 48), {}, extra=[
            text_item("item", t) for t in ("Order: Index", "Order: Name", "Order: Type", "Order: Date")]),
        button("tchPosEditBtn", (470, 0, 130, 48), "Open", enabled=False),
        table("tchFileTblWgt", (0, 56, 600, 537),
              selectionBehavior=Enum("QAbstractItemView::SelectRows"),
              selectionMode=Enum("QAbstractItemView::SingleSelection")),
    ])
    prog_page = page("page", [
        caption((0, 0, 420, 48), "Robot programs on the controller"),
        tree("treeWidget", (0, 52, 600, 477), ["No", "File_Name"]),
        button("tchNameEditBtn", (440, 537, 160, 56), "Load", enabled=False),
    ])
    fixed_page = page("tchPosPage", [
        caption((0, 0, 420, 48), "Teach data"),
        tree("treeWidget_2", (0, 52, 600, 477), ["No", "File_Name"]),
        button("tchNameEditBtn_2", (440, 537, 160, 56), "Load", enabled=False),
    ])

    cart_rows = [("X", "X"), ("Y", "Y"), ("Z", "Z"), ("Rz", "RZ"), ("Ry", "RY"), ("Rx", "RX")]
    cur_xy = []
    tgt_xy = []
    for i, (cap, suf) in enumerate(cart_rows):
        y = i * 32
        cur_xy.append(caption((0, y, 86, 30), cap, align="Qt::AlignCenter"))
        cur_xy.append(label("Tch_Cur_" + suf, (90, y, 236, 30), "0.000", role="value",
                            align="Qt::AlignRight|Qt::AlignVCenter"))
        tgt_xy.append(edit("Tch_Target_" + cap, (0, y, 260, 30), "0.000"))
    cur_xy.append(caption((0, 192, 86, 30), "Posture", align="Qt::AlignCenter"))
    cur_xy.append(label("Tch_Cur_Posture", (90, 192, 236, 30), "0", role="value",
                        align="Qt::AlignRight|Qt::AlignVCenter"))
    cur_xy.append(caption((0, 224, 86, 30), "CC", align="Qt::AlignCenter"))
    cur_xy.append(label("Tch_Cur_Mt", (90, 224, 236, 30), "0x000000", role="value",
                        align="Qt::AlignRight|Qt::AlignVCenter"))
    tgt_xy.append(edit("Tch_Target_Posture_1", (0, 192, 260, 30), "0"))
    tgt_xy.append(edit("Tch_Target_Mt_1", (0, 224, 260, 30), "0x000000"))
    cur_j = []
    tgt_j = []
    for i in range(6):
        y = i * 32
        cur_j.append(caption((0, y, 86, 30), "J%d" % (i + 1), align="Qt::AlignCenter"))
        cur_j.append(label("Tch_Cur_J%d" % (i + 1), (90, y, 236, 30), "0.000", role="value",
                           align="Qt::AlignRight|Qt::AlignVCenter"))
        tgt_j.append(edit("Tch_Target_J%d" % (i + 1), (0, y, 260, 30), "0.000"))

    path_panel = frame("tchPathCheckFrame", (0, 350, 600, 243), [
        label("label_29", (10, 4, 280, 38), "Position Data Name*", align="Qt::AlignLeft|Qt::AlignVCenter"),
        group("tchPathTypeGroup_2", (300, 4, 292, 38), [
            radio("tchLnrBtn_2", (0, 0, 140, 38), "Linear", enabled=False),
            radio("tchPTPBtn_2", (150, 0, 142, 38), "PTP", checked=True),
        ]),
        table("tchRecordTable", (8, 46, 352, 189),
              columns=["Name", "Type", "Path", "X/J1", "Y/J2", "Z/J3", "Rz/J4", "Ry/J5", "Rx/J6", "Posture", "CC"],
              selectionBehavior=Enum("QAbstractItemView::SelectRows"),
              selectionMode=Enum("QAbstractItemView::SingleSelection")),
        button("tchUpTarget", (368, 46, 108, 50), ""),
        button("tchDownTarget", (484, 46, 108, 50), ""),
        button("tchRemoveTarget", (368, 102, 108, 44), "Remove", role="small"),
        button("tchRecordClrBtn", (484, 102, 108, 44), "Clear", role="small"),
        button("tchRunTarget_Cycle", (368, 152, 108, 83), "Cycle", checkable=True, role="small"),
        button("tchRunTarget_Step", (484, 152, 108, 83), "Step", checkable=True, role="small"),
    ])
    for name, pic in (("tchUpTarget", "up"), ("tchDownTarget", "down"),
                      ("tchGrprOutBtn_Up", "up"), ("tchGrprOutBtn_Down", "down")):
        base = "../image/Button_general/button_teaching_out_" + pic
        css.append(picture_button_css(name, base + ".png", base + "_click.png"))

    replace_page = page("tchReplacePage", [
        group("tchCoordGroup_1", (0, 0, 230, 48), [
            radio("tchReplaceCurrentCoord_1", (0, 0, 110, 48), "XYZ"),
            radio("tchReplaceCurrentCoord_2", (116, 0, 114, 48), "Joint", checked=True),
        ]),
        edit("Tch_Select_Tool", (236, 4, 124, 40), "No Tool", align="Qt::AlignCenter"),
        check("Tch_UseCC", (366, 0, 104, 48), "Use CC"),
        button("tchPosReplaceBtn", (476, 0, 124, 48), "Replace"),
        label("label_16", (90, 54, 236, 28), "Current"),
        label("label_18", (340, 54, 260, 28), "Target"),
        stack("tchCurPosBox", (0, 86, 330, 256), [page("tchCurXYPage", cur_xy), page("tchCurJntPage", cur_j)],
              current=1),
        stack("tchTargetPosBox", (340, 86, 260, 256),
              [page("tchTargetXYPage", tgt_xy), page("tchTargetJntPage", tgt_j)], current=1),
        path_panel,
        cover("tchPathCheckdisableLbl", (0, 350, 600, 243), "SERVO OFF\nPath check is locked"),
    ])
    wait_page = page("waitPage", [
        label("tchWaitLbl", (0, 200, 600, 120), "Preparing teach data...\nPlease wait.", role="value"),
    ])
    pos_box = stack("tchPosBox", (L, 110, 600, 593),
                    [file_page, prog_page, fixed_page, replace_page, wait_page], current=1)

    # ---- right column: jog tabs, speed, move panel
    R = 616
    xy = []
    arrows = [("X", "Xp", "Xm", "XpClick", "XmClick"), ("Y", "Yp", "Ym", "YpClick", "Ymclick"),
              ("Z", "Zp", "Zm", "ZpClick", "ZmClick")]
    for i, (ax, hi, lo, hic, loc) in enumerate(arrows):
        y = 8 + i * 118
        xy.append(button("tch%sLowBtn" % ax, (8, y, 110, 110)))
        xy.append(button("tch%sHighBtn" % ax, (126, y, 110, 110)))
        css.append(picture_button_css("tch%sHighBtn" % ax, "../image/XYZ/%s.png" % hi, "../image/XYZ/%s.png" % hic))
        css.append(picture_button_css("tch%sLowBtn" % ax, "../image/XYZ/%s.png" % lo, "../image/XYZ/%s.png" % loc))
    for i, ax in enumerate(("Rz", "Ry", "Rx")):
        y = 8 + i * 118
        xy.append(label("tch%sPicture" % ax, (248, y, 306, 110), ""))
        css.append("QLabel#tch%sPicture { border-image: url(../image/XYZ/%sBackgrnd.png); }" % (ax, ax))
        xy.append(button("tch%sLowBtn" % ax, (258, y + 10, 90, 90)))
        xy.append(button("tch%sHighBtn" % ax, (454, y + 10, 90, 90)))
        css.append(picture_button_css("tch%sHighBtn" % ax, "../image/XYZ/%spBtn.png" % ax,
                                      "../image/XYZ/%spBtnClick.png" % ax))
        css.append(picture_button_css("tch%sLowBtn" % ax, "../image/XYZ/%smBtn.png" % ax,
                                      "../image/XYZ/%smBtnClick.png" % ax))
    xy.append(cover("tchXYdisableLbl", (0, 0, 562, 370), "SERVO OFF\nCartesian jog is locked"))

    jnt = [label("tchJntPicture", (8, 8, 200, 354), "")]
    css.append("QLabel#tchJntPicture { border-image: url(../image/Joint/Joint_6AXIS.png); }")
    for i in range(6):
        y = 8 + i * 60
        jnt.append(button("tchJ%dLowBtn" % (i + 1), (222, y, 160, 54), "J%d  \u2212" % (i + 1), role="joint"))
        jnt.append(button("tchJ%dHighBtn" % (i + 1), (392, y, 160, 54), "J%d  +" % (i + 1), role="joint"))
    css.append('QPushButton[role="joint"] { font: bold 22pt "esamanru"; border-radius: 8px; }')
    jnt.append(cover("tchJntdisableLbl", (0, 0, 562, 370), "SERVO OFF\nJoint jog is locked"))

    special = [caption((10, 8, 540, 32), "Hold a button to move; the first press asks to confirm.")]
    for i, (name, text, pic) in enumerate((("tchMoveToHome", "\n\n\nHome\nPosition", "homePostion"),
                                           ("tchMoveToEncReset", "\n\n\nEncoder\nReset Position", "encoderReset"),
                                           ("tchMoveToHandAlign", "\n\n\nHand\nAlignment", "handAlignment"))):
        special.append(button(name, (10 + i * 184, 50, 174, 250), text, checkable=True))
        base = "../image/Button_icon/button_icon_big_" + pic
        css.append("QPushButton#%s { background-image: url(%s.png); background-repeat: no-repeat;"
                   " background-position: top center; padding-top: 16px; }" % (name, base))
        css.append("QPushButton#%s:pressed { background-image: url(%s_click.png); }" % (name, base))
        css.append("QPushButton#%s:checked { background-color: #FFC107; }" % name)

    io_pages = []
    for p in range(4):
        boxes = []
        for k in range(8):
            n = p * 8 + k + 1
            boxes.append(check("tchOutBtn_%d" % n, ((k // 4) * 218 + 8, (k % 4) * 86 + 8, 210, 78), "DOUT %d" % n,
                               checkable=True))
        io_pages.append(page("tchDOPage%d" % (p + 1), boxes))
    io_pages.append(page("tchAOPage1", [check("tchAOutBtn_%d" % n, (8, (n - 1) * 86 + 8, 210, 78), "AOUT %d" % n,
                                              checkable=True) for n in range(1, 5)]))
    css.append("QCheckBox[role=\"out\"], QWidget#Tch_IO_Control QCheckBox { font: bold 11pt \"esamanru\";"
               " background-color: #FFFFFF; border: 2px solid #2E5599; border-radius: 6px; padding-left: 6px; }")
    css.append("QWidget#Tch_IO_Control QCheckBox::indicator { width: 60px; height: 34px; }")
    css.append("QWidget#Tch_IO_Control QCheckBox::indicator:unchecked { image: url(../image/IO/IO_tch_Off.png); }")
    css.append("QWidget#Tch_IO_Control QCheckBox::indicator:checked { image: url(../image/IO/IO_tch_On.png); }")
    outputs = [
        stack("Tch_IO_Control", (8, 8, 440, 354), io_pages),
        button("tchGrprOutBtn_Up", (462, 40, 90, 120)),
        button("tchGrprOutBtn_Down", (462, 210, 90, 120)),
    ]

    jog_tabs = tabs("tabWidget_3", (R, 8, 570, 420), [
        page("tchTabXY", xy, title="XYZ"),
        page("tchTabJoint", jnt, title="Joint"),
        page("tchTabSpecial", special, title="Special"),
        page("tchTabOutput", outputs, title="Output"),
    ], current=1)

    speed = frame("tchSpeedFrame", (R, 436, 570, 100), [
        group("tchSpdPchGroup", (4, 2, 112, 96), [
            radio("tchSpdBtn", (0, 0, 112, 48), "", checked=True),
            radio("tchPchBtn", (0, 48, 112, 48), ""),
        ]),
        W("QSlider", "tchPosSpd", (126, 12, 340, 75), {
            "minimum": 1, "maximum": 100, "value": 40, "singleStep": 1, "pageStep": 10,
            "orientation": Enum("Qt::Horizontal")}),
        label("tchPchValue", (474, 20, 88, 60), "40"),
    ])
    for nm, word in (("tchSpdBtn", "speed"), ("tchPchBtn", "pitch")):
        css.append("QRadioButton#%s { spacing: 0px; }\nQRadioButton#%s::indicator { width: 112px; height: 48px; }\n"
                   "QRadioButton#%s::indicator:unchecked { image: url(../image/Button_icon/button_tab_vertical_%s_off.png); }\n"
                   "QRadioButton#%s::indicator:checked { image: url(../image/Button_icon/button_tab_vertical_%s_on.png); }"
                   % (nm, nm, nm, word, nm, word))

    motion = page("tchRbMotionPage", [
        label("label_27", (8, 4, 554, 34), "Position Data Name*", align="Qt::AlignLeft|Qt::AlignVCenter"),
        group("tchCoordGroup_2", (8, 42, 240, 52), [
            radio("tchReplaceCurrentCoord_3", (0, 0, 110, 52), "XYZ"),
            radio("tchReplaceCurrentCoord_4", (116, 0, 124, 52), "Joint", checked=True),
        ]),
        group("tchPathTypeGroup_1", (8, 98, 240, 52), [
            radio("tchLnrBtn", (0, 0, 110, 52), "Linear", enabled=False),
            radio("tchPTPBtn", (116, 0, 124, 52), "PTP", checked=True),
        ]),
        button("tchMoveToBtn", (256, 42, 150, 110), "Move To"),
        button("tchMoveBackToBtn", (412, 42, 150, 110), "Back"),
        cover("tchMoveTodisableLbl", (0, 0, 570, 159), "SERVO OFF\nMove is locked"),
    ])
    idle = page("tchRbIdlePage", [
        label("tchRbIdleLbl", (20, 30, 530, 100), "Open a teach position to move the robot to it.",
              role="value", wrap=True),
    ])
    right_box = stack("tchRightBox", (R, 544, 570, 159), [idle, motion])
    right_box.props["role"] = Dyn("panel")

    css.append("QLabel#label_16, QLabel#label_18, QLabel#label_27, QLabel#label_29 { font: bold 12pt \"esamanru\"; }")
    css.append("QLabel#tchPchValue { font: bold 14pt \"esamanru\"; background: transparent; }")
    return page("teachingPage", header + [pos_box, jog_tabs, speed, right_box])


def io_page():
    css = MAIN_CSS
    di_names = {}
    dt = {}
    for k in range(8):
        dt[(0, k)] = "IN %d" % (k + 1)
        dt[(1, k)] = "DI %d" % (k + 1)
        dt[(2, k)] = "DI %d" % (k + 9)
        dt[(3, k)] = "IN %d" % (k + 9)

    def io_block(prefix, first, tbl_name, cells, kind, count=16):
        ws = []
        for k in range(8):
            x = 15 + k * 100
            for row, n in ((0, first + k), (1, first + 8 + k)):
                if n - first >= count:
                    continue
                y = 0 if row == 0 else 202
                name = "%s%dBtn" % (prefix, n)
                if kind == "in":
                    ws.append(button(name, (x + 20, y, 60, 44), "", checkable=True, enabled=False))
                    css.append(toggle_css(name, "../image/IO/IO_Off.png", "../image/IO/IO_On.png"))
                else:
                    ws.append(button(name, (x + 10, y, 80, 44), "", checkable=True))
                    css.append(toggle_css(name, "../image/IO/IO_Toggle_Off.png", "../image/IO/IO_Toggle_On.png"))
        ws.append(table(tbl_name, (15, 50, 800, 148), cells=cells, header=False,
                        columns=[""] * 8, rows=[""] * 4, cell_size=(100, 37)))
        return ws

    do1 = {}
    do2 = {}
    for k in range(8):
        do1[(0, k)] = "OUT %d" % (k + 1)
        do1[(1, k)] = "DO %d" % (k + 1)
        do1[(2, k)] = "DO %d" % (k + 9)
        do1[(3, k)] = "OUT %d" % (k + 9)
        do2[(0, k)] = "OUT %d" % (k + 17)
        do2[(1, k)] = "DO %d" % (k + 17)
        do2[(2, k)] = "DO %d" % (k + 25)
        do2[(3, k)] = "OUT %d" % (k + 25)
    digital = page("IOTabDigital", [
        frame("DIFrame", (10, 10, 830, 300), [
            caption((15, 4, 400, 32), "DIGITAL INPUT"),
            group("DIGroup", (0, 40, 830, 250), io_block("DI", 1, "DITable", dt, "in")),
        ], role="iopanel"),
        frame("DOFrame", (10, 320, 830, 310), [
            caption((15, 4, 400, 36), "DIGITAL OUTPUT"),
            button("DOExtendOutputPushBtn", (540, 4, 280, 40), "Extended Output 1~16", enabled=False, role="small"),
            stack("DOStackedWidget", (0, 52, 830, 250), [
                page("DO1to16Widget", io_block("DO", 1, "DOTable_1", do1, "out")),
                page("DO17to32Widget", io_block("DO", 17, "DOTable_2", do2, "out")),
            ]),
        ], role="iopanel"),
        label("DIOImgLbl", (850, 10, 306, 620), ""),
    ], title="Digital I/O")
    css.append("QLabel#DIOImgLbl { border-image: url(../image/IO/DIO_img.png); }")
    at = {}
    for k in range(8):
        at[(0, k)] = "IN %d" % (k + 1)
        at[(1, k)] = "AI %d" % (k + 1)
        if k < 4:
            at[(2, k)] = "AO %d" % (k + 1)
            at[(3, k)] = "OUT %d" % (k + 1)
    arm_ws = []
    for k in range(8):
        x = 15 + k * 100
        arm_ws.append(button("AI%dBtn" % (k + 1), (x + 20, 0, 60, 44), "", checkable=True, enabled=False))
        css.append(toggle_css("AI%dBtn" % (k + 1), "../image/IO/IO_Off.png", "../image/IO/IO_On.png"))
    for k in range(4):
        x = 15 + k * 100
        arm_ws.append(button("AO%dBtn" % (k + 1), (x + 10, 202, 80, 44), "", checkable=True))
        css.append(toggle_css("AO%dBtn" % (k + 1), "../image/IO/IO_Toggle_Off.png", "../image/IO/IO_Toggle_On.png"))
    arm_ws.append(table("AIOTable", (15, 50, 800, 148), cells=at, header=False, columns=[""] * 8, rows=[""] * 4,
                        cell_size=(100, 37)))
    arm = page("IOTabArm", [
        frame("AIOFrame", (10, 10, 830, 300), [
            caption((15, 4, 400, 32), "ARM INPUT / OUTPUT"),
            group("AIOGroup", (0, 40, 830, 250), arm_ws),
        ], role="iopanel"),
        label("AIOImgLbl", (10, 320, 830, 310), ""),
        label(None, (850, 10, 306, 620), "Arm inputs 1-8 and arm outputs 1-4 are wired through the arm "
              "connector.\n\nTouch an output to switch it; the indicator follows the controller within a second.",
              role="value", wrap=True, align="Qt::AlignLeft|Qt::AlignTop"),
    ], title="Arm I/O")
    css.append("QLabel#AIOImgLbl { border-image: url(../image/IO/AIO_img.png); }")
    css.append("QWidget#IOPage QTableWidget { font: 14pt \"esamanru\"; background-color: #FFFFFF; border: none; }")
    css.append("QWidget#IOTabWidget QTabBar::tab { background-color: #203864; color: #FFFFFF; font: bold 18pt \"esamanru\";"
               " border: 2px solid #000000; border-radius: 5px; min-width: 300px; min-height: 50px; }")
    css.append("QWidget#IOTabWidget QTabBar::tab:selected { background-color: #4472C4; }")
    css.append("QWidget#IOTabWidget::pane { background-color: #CCE1F1; }")
    return page("IOPage", [tabs("IOTabWidget", (12, 8, 1170, 695), [digital, arm])])


def viewer_page():
    return page("viewerPage", [
        stack("viewBox", (10, 10, 1174, 691), [
            page("whiteView", [label("viewWaitLbl", (0, 0, 1174, 691), "Preparing teach data...", role="value")]),
            page("view", [
                table("tchFileTblWgt_View", (0, 0, 1174, 621),
                      selectionMode=Enum("QAbstractItemView::SingleSelection")),
                caption((0, 631, 800, 60), "Choose a cell, then press Edit. Changes are saved and uploaded at once."),
                button("viewerEditBtn", (974, 631, 200, 60), "Edit", enabled=False),
            ]),
        ], current=1),
    ])


def setting_page():
    css = MAIN_CSS
    clock = [label(None, (0, 0, 640, 40), "DATE / TIME", role="title", align="Qt::AlignLeft|Qt::AlignVCenter")]
    x = 10
    for cap, name, w in (("Year", "yearEdit", 110), ("Month", "monthEdit", 80), ("Day", "dayEdit", 80),
                         ("Hour", "hourEdit", 80), ("Minute", "minuteEdit", 80), ("Second", "secondEdit", 80)):
        clock.append(caption((x, 46, w, 28), cap, align="Qt::AlignCenter"))
        clock.append(edit(name, (x, 76, w, 50), "", align="Qt::AlignCenter"))
        x += w + 14
    clock.append(button("dateTimeEditBtn", (450, 134, 180, 48), "Set Time"))
    tests = [label(None, (0, 192, 640, 40), "DEVICE TEST (press and hold)", role="title",
                   align="Qt::AlignLeft|Qt::AlignVCenter")]
    for i, (name, cap) in enumerate((("speakerBtn", "Speaker"), ("vibrationBtn", "Vibration"),
                                     ("ledRightBtn", "Servo Lamp"))):
        x = 30 + i * 210
        tests.append(button(name, (x + 35, 242, 110, 76), "", checkable=True))
        css.append(toggle_css(name, "../image/IO/IO_Off.png", "../image/IO/IO_On.png"))
        tests.append(caption((x, 322, 180, 32), cap, align="Qt::AlignCenter"))
    update = [
        W("QFrame", "settingExpertLine", (0, 361, 640, 3), {"role": Dyn("line"),
                                                            "frameShape": Enum("QFrame::NoFrame")}),
        button("updateDirBtn", (10, 371, 150, 62), "Select File"),
        label("updatePathLabel", (168, 371, 310, 62), "No update file chosen", role="value", wrap=True),
        button("updateOKBtn", (486, 371, 144, 62), "Update"),
    ]
    frame2 = W("QFrame", "settingFrame_2", (20, 20, 640, 361),
               {"frameShape": Enum("QFrame::NoFrame"), "role": Dyn("panel")}, clock + tests + update)

    contact = [label(None, (0, 0, 580, 40), "SERVICE CONTACT", role="title", align="Qt::AlignLeft|Qt::AlignVCenter")]
    for i, (cap, name) in enumerate((("Company", "companyEditor"), ("E-mail", "emailEditor"),
                                     ("Phone", "phoneEditor"), ("Web site", "siteEditor"))):
        y = 52 + i * 92
        contact.append(caption((14, y, 300, 30), cap))
        contact.append(edit(name, (14, y + 32, 552, 52), "", align="Qt::AlignLeft|Qt::AlignVCenter"))
    contact.append(button("asInfoEditBtn", (366, 436, 200, 56), "Save Contact"))
    contact.append(label(None, (14, 506, 552, 150),
                         "The contact card is shown on the home page. Touch a field to type with the "
                         "on-screen keyboard, then save.", wrap=True, align="Qt::AlignLeft|Qt::AlignTop",
                         role="caption"))
    return page("settingPage", [
        frame2,
        frame("settingHistoryFrame", (20, 471, 640, 220), [
            label(None, (0, 0, 640, 40), "HISTORY", role="title", align="Qt::AlignLeft|Qt::AlignVCenter"),
            textedit("historyLine", (10, 48, 490, 162), readonly=True),
            button("historyClearBtn", (510, 160, 120, 50), "Clear"),
        ]),
        frame("settingContactFrame", (680, 20, 580, 671), contact),
    ])


def tp9():
    global MAIN_CSS
    MAIN_CSS = []
    pages = [main_page(), teaching_page(), io_page(), viewer_page(), page("programPage", []), setting_page()]
    css = [BASE_STYLE.strip()]
    css.append("QWidget#mainPage, QWidget#teachingPage, QWidget#IOPage, QWidget#viewerPage, QWidget#settingPage"
               " { border-image: url(../image/Main/TP_GUI_BG.png); }")
    css.append("QToolBar#menu { background-color: #FFFFFF; border: none; margin: 0px; spacing: 0px; }")
    css.append("QToolBar#menu QToolButton { background-color: #FFFFFF; color: #000000; font: bold 14px \"esamanru\";"
               " min-width: 86px; padding-top: 5px; padding-bottom: 6px; border: none; }")
    css.append("QToolBar#menu QToolButton:disabled { color: #B3B3B3; }")
    css.append("QToolBar#menu QToolButton:checked { background-color: #3672D9; color: #FFFFFF; }")
    css.append("QLabel#statusLbl { background-color: #FFFFFF; color: #000000; font: bold 12pt \"esamanru\";"
               " border: 2px solid #000000; border-radius: 10px; }")
    css += MAIN_CSS
    central = W("QWidget", "centralwidget", None, {}, [stack("pageList", None, pages, current=0)], fill=True)
    root = W("QMainWindow", "MainWindow", (0, 0, 1280, 800), {
        "windowTitle": "Teaching Pendant", "styleSheet": "\n".join(css),
        "iconSize": (65, 65), "toolButtonStyle": Enum("Qt::ToolButtonTextUnderIcon")}, [central])
    menu = W("QToolBar", "menu", None, {
        "windowTitle": "menu", "movable": False, "floatable": False,
        "iconSize": (48, 48), "toolButtonStyle": Enum("Qt::ToolButtonTextUnderIcon")},
        attrs={"toolBarArea": Enum("TopToolBarArea"), "toolBarBreak": False},
        extra=['<addaction name="%s"/>' % a for a in ("actionHome", "actionTeaching", "actionProgram",
                                                      "actionSetting")])
    actions = []
    for name, text in (("actionHome", "Home"), ("actionTeaching", "Teaching"), ("actionProgram", "Program"),
                       ("actionSetting", "Setting"), ("actionLogin", "Login"), ("actionHelp", "Help"),
                       ("actionPower", "Power"), ("actionTch", "Jog"), ("actionIO", "I/O"),
                       ("actionViewer", "Viewer"), ("actionRun", "Run")):
        actions.append(W("QAction", name, None, {"checkable": True, "text": text}))
    write_form("TP_9.ui", root, actions=actions, toolbars=[menu])


# ================================================================= sub-forms
def dialog(name, size, children, title="", css=()):
    return W("QDialog", name, (0, 0) + size,
             {"windowTitle": title, "styleSheet": "\n".join([BASE_STYLE.strip()] + list(css))}, children)


def init_form():
    write_form("init.ui", dialog("initWindow", (1280, 800), [
        textedit("textEdit", (780, 100, 480, 260), readonly=True),
    ], "VEXO Wizard", css=["QDialog#initWindow { border-image: url(../image/Main/home_loading.png); }",
                           "QTextEdit#textEdit { font: bold 16pt \"esamanru\"; color: #FFFFFF;"
                           " background: transparent; border: none; padding: 10px; }"]))


def login_form():
    write_form("Login.ui", dialog("Login", (446, 548), [
        picture("logoLbl", (73, 20, 300, 90), "../image/Main/logo.png"),
        label(None, (30, 122, 386, 40), "LOGIN", role="title", align="Qt::AlignCenter"),
        group("loginLevelGroup", (30, 172, 386, 44), [
            radio("User_check", (0, 0, 110, 44), "User", checked=True),
            radio("Engineer_check", (112, 0, 150, 44), "Engineer"),
            radio("Expert_check", (266, 0, 120, 44), "Expert"),
        ]),
        caption((30, 226, 386, 30), "ID"),
        edit("ID_QLine", (30, 258, 386, 56), "", align="Qt::AlignLeft|Qt::AlignVCenter"),
        caption((30, 322, 386, 30), "Password"),
        edit("PW_QLine", (30, 354, 386, 56), "", align="Qt::AlignLeft|Qt::AlignVCenter",
             echoMode=Enum("QLineEdit::Password")),
        button("Login_Button", (30, 444, 183, 72), "Login"),
        button("Login_Cancel", (233, 444, 183, 72), "Cancel"),
    ], "Login", css=["QDialog#Login { background-color: #E9EEF4; border: 3px solid #2E5599; }"]))


def loading_form():
    write_form("Loading.ui", W("QDialog", "Loading", (0, 0, 180, 180), {
        "windowTitle": "Loading", "styleSheet": "QDialog#Loading { background: transparent; }"}, [
        label("tchNameWait", (0, 0, 180, 180), ""),
    ]))


def tool_setting_form():
    ws = [label("TchToolNoLbl", (10, 8, 240, 36), "Tool 1 Offset", role="title")]
    for i, (cap, name) in enumerate((("X", "TchToolX"), ("Y", "TchToolY"), ("Z", "TchToolZ"),
                                     ("Rz", "TchToolRz"), ("Ry", "TchToolRy"), ("Rx", "TchToolRx"))):
        y = 50 + i * 36
        ws.append(caption((10, y, 50, 32), cap, align="Qt::AlignCenter"))
        ws.append(edit(name, (62, y, 188, 32), "0.0"))
    ws.append(button("TchToolSetOK", (10, 270, 116, 44), "OK"))
    ws.append(button("TchToolSetCancel", (134, 270, 116, 44), "Cancel"))
    write_form("Tool_Setting_Box.ui", dialog("Tool_Setting_Box", (260, 320), ws, "Tool Offset",
                                             css=["QDialog { border: 3px solid #2E5599; }"]))


def set_tool_form():
    ws = [label(None, (8, 6, 236, 30), "Select Tool", role="title")]
    for n in range(9):
        r, c = divmod(n, 3)
        ws.append(button("Sel_Tool_%d" % n, (8 + c * 80, 42 + r * 62, 76, 58), "None" if n == 0 else "Tool %d" % n,
                         role="small"))
    ws.append(button("CancelBtn", (8, 230, 236, 42), "Cancel"))
    write_form("setTool.ui", dialog("setTool", (252, 278), ws, "Tool",
                                    css=["QDialog { border: 3px solid #2E5599; }"]))


def set_posture_form():
    ws = [label(None, (8, 6, 233, 30), "Select Posture", role="title")]
    for n in range(8):
        r, c = divmod(n, 4)
        ws.append(button("Sel_Posture_%d" % n, (8 + c * 59, 42 + r * 62, 55, 58), "%d" % n))
    ws.append(button("CancelBtn", (8, 168, 233, 42), "Cancel"))
    write_form("setPosture.ui", dialog("setPosture", (249, 217), ws, "Posture",
                                       css=["QDialog { border: 3px solid #2E5599; }",
                                            "QPushButton { font: bold 22pt \"esamanru\"; }",
                                            "QPushButton#CancelBtn { font: bold 14pt \"esamanru\"; }"]))


def cc_form(filename, name, with_box):
    ws = [label(None, (10, 8, 501, 36), "Crossover Counter", role="title")]
    for j in range(6):
        x = 20 + j * 82
        ws.append(label(None, (x, 50, 76, 30), "J%d" % (j + 1)))
        for r, v in enumerate(("F", "0", "1")):
            ws.append(button("J%d_%s" % (j + 1, v), (x, 84 + r * 64, 76, 58), v, checkable=True))
    if with_box:
        ws.append(check("Tch_UseCC", (20, 300, 200, 56), "Use CC"))
    ws.append(button("OKBtn", (240, 298, 130, 60), "OK"))
    ws.append(button("CancelBtn", (381, 298, 130, 60), "Cancel"))
    css = ["QDialog { border: 3px solid #2E5599; }",
           "QCheckBox#Tch_UseCC { font: bold 10pt \"esamanru\"; }"]
    write_form(filename, dialog(name, (521, 373), ws, "Crossover Counter", css=css))


def add_target_form():
    ws = [
        label(None, (10, 8, 394, 36), "Add Target", role="title"),
        label("AT_PosName", (10, 50, 394, 42), "", role="value"),
        group("AT_TypeGroup", (10, 100, 394, 46), [
            radio("AT_Radiobtn_Pos", (0, 0, 190, 46), "Position", checked=True),
            radio("AT_Radiobtn_Jnt", (200, 0, 194, 46), "Joint"),
        ]),
        group("AT_PathGroup", (10, 150, 394, 46), [
            radio("AT_Radiobtn_PTP", (0, 0, 190, 46), "PTP", checked=True),
            radio("AT_Radiobtn_Linear", (200, 0, 194, 46), "Linear"),
        ]),
    ]
    for i, ax in enumerate(("X", "Y", "Z", "Rz", "Ry", "Rx")):
        y = 210 + i * 56
        ws.append(caption((10, y, 40, 46), ax, align="Qt::AlignCenter"))
        ws.append(edit("AT_Target_" + ax, (52, y, 150, 46), "0.000", readonly=True))
        ws.append(caption((212, y, 40, 46), "J%d" % (i + 1), align="Qt::AlignCenter"))
        ws.append(edit("AT_Target_J%d" % (i + 1), (254, y, 150, 46), "0.000", readonly=True))
    ws.append(button("AT_Btn_OK", (10, 556, 190, 56), "OK"))
    ws.append(button("AT_Btn_Cancel", (214, 556, 190, 56), "Cancel"))
    write_form("Add_Target.ui", dialog("Add_Target", (414, 620), ws, "Add Target",
                                       css=["QDialog { border: 3px solid #2E5599; }"]))


HELP_TOPICS = [
    ("Getting Started", ["About the Pendant", "Safety", "Screen Layout"]),
    ("Home", ["Home Page", "Memo and Contact", "Login"]),
    ("Teaching", ["Jog Page", "Record Editing", "Teach Files", "Jog Tabs", "Tool Offset", "Digital I/O",
                  "Arm I/O", "Teach Data Viewer"]),
    ("Setting", ["Setting Page"]),
    ("License", ["License"]),
]

HELP_TEXT = {
    2: ("About the Pendant",
        "This teach pendant moves, teaches and checks a QX90 robot.\n\n"
        "- Home: robot model, serial number, versions, memo and service contact.\n"
        "- Teaching: jog the robot, open teach files, move to taught positions and replace them.\n"
        "- I/O: watch the controller's inputs and switch its outputs.\n"
        "- Viewer: read and edit the whole teach file.\n"
        "- Setting: clock, device tests, service contact, history and software update.\n\n"
        "Log in with your ID to unlock Teaching and Setting."),
    3: ("Safety",
        "- Every motion runs only while its button is held. Release the button to stop the robot.\n"
        "- Home, Encoder Reset, Hand Alignment, Cycle and Step ask first; press and hold again to move.\n"
        "- Keep the emergency stop within reach. After an emergency stop, check the cell before the "
        "servo is switched on again.\n"
        "- While the servo is off, the jog and move panels are covered and cannot be used."),
    4: ("Screen Layout",
        "- Top bar: Home, Teaching and Setting, the status message and the logo.\n"
        "- Left bar: the tools of the current page (Login, Help and Power on the home page; "
        "Jog, I/O and Viewer while teaching).\n"
        "- Touch a number field to open the keypad, a text field to open the keyboard.\n"
        "- The status message shows the last event and clears itself after a few seconds."),
}

HELP_PICTURES = {1: "help_home.png", 5: "mainPage1.png", 6: "mainPage2.png", 7: "login.png", 8: "tchPage1.png",
                 9: "tchPage2.png", 10: "tchFile.png", 11: "tchTab.png", 12: "toolOffset.png", 13: "IOPage1.png",
                 14: "IOPage2.png", 15: "viewerPage.png", 16: "settingPage.png", 17: "license.png"}

HELP_CAPTIONS = {
    5: "Home page: robot model and information, pendant figures, memo and service contact.",
    6: "Home page after login: the level and account are shown; Teaching and Setting are unlocked.",
    7: "Login: choose the level, touch ID and Password to type them, then press Login.",
    8: "Jog page: choose a program, jog in XYZ or by joint, set the speed or pitch.",
    9: "Record editing: compare current and target, move to the target and replace it.",
    10: "Teach file: the positions of the program; open one to edit it or add it to the path check.",
    11: "Jog tabs: joint jog, special positions and the output group.",
    12: "Tool offset: touch a value to change it, then press OK to send and save it.",
    13: "Digital I/O: inputs follow the controller; touch an output to switch it.",
    14: "Arm I/O: arm inputs and outputs.",
    15: "Teach data viewer: sort by a header, choose a cell and press Edit.",
    16: "Setting page: clock, device tests, history, service contact and software update.",
}


def help_form():
    pages = []
    for n in range(1, 18):
        name = "licensePage17" if n == 17 else "userGuidePage%d" % n
        ws = []
        if n in HELP_TEXT:
            title, body = HELP_TEXT[n]
            ws.append(label(None, (0, 0, 890, 50), title, role="title", align="Qt::AlignLeft|Qt::AlignVCenter"))
            ws.append(label("helpText%d" % n, (0, 60, 890, 560), body, role="help", wrap=True,
                            align="Qt::AlignLeft|Qt::AlignTop"))
        elif n in (1, 17):
            ws.append(picture("helpLabel%d" % n, (0, 0, 890, 620), "../image/Help/" + HELP_PICTURES[n]))
        else:
            ws.append(picture("helpLabel%d" % n, (0, 0, 890, 556), "../image/Help/" + HELP_PICTURES[n]))
            ws.append(label(None, (0, 562, 890, 58), HELP_CAPTIONS[n], role="help", wrap=True,
                            align="Qt::AlignLeft|Qt::AlignVCenter"))
        pages.append(page(name, ws))
    css = ["QDialog#Help { background-color: #E9EEF4; }",
           "QWidget#helpPageList QLabel { background-color: #FFFFFF; }",
           "QWidget#helpPageList QLabel[role=\"title\"] { background-color: #2E5599; }",
           "QTreeWidget#userGuideTreeView { font: bold 15pt \"esamanru\"; }",
           "QTreeWidget#userGuideTreeView::item { height: 40px; }",
           "QTreeWidget#userGuideTreeView QHeaderView::section { font: bold 15pt \"esamanru\"; min-height: 40px; }"]
    ws = [
        frame("helpTopFrame", (0, 0, 1280, 80), [
            picture("helpLogo", (20, 10, 200, 60), "../image/Main/logo.png"),
            label(None, (240, 10, 600, 60), "User Guide", align="Qt::AlignLeft|Qt::AlignVCenter",
                  styleSheet="font: bold 24pt \"esamanru\"; color: #203864;"),
            button("helpCloseBtn", (1140, 10, 120, 60), "Close"),
        ]),
        tree("userGuideTreeView", (20, 90, 330, 690), ["Topics"], items=HELP_TOPICS),
        stack("helpPageList", (370, 90, 890, 620), pages),
        button("helpBeforeBtn", (370, 720, 180, 60), "Before"),
        label("helpNowPage", (700, 720, 80, 60), "1", role="value"),
        label(None, (780, 720, 30, 60), "/"),
        label("helpAllPage", (810, 720, 80, 60), "17", role="value"),
        button("helpAfterBtn", (1080, 720, 180, 60), "After"),
    ]
    write_form("Help.ui", dialog("Help", (1280, 800), ws, "Help", css=css))


def keypad_form():
    keys = [["7", "8", "9", ("del_pushButton", "Back")],
            ["4", "5", "6", ("clear_pushButton", "Clear")],
            ["1", "2", "3", ("pm_pushButton", "+/-")],
            ["0", ("dot_pushButton", "."), ("cancel_pushButton", "Cancel"), ("enter_pushButton", "Enter")]]
    ws = [edit("q_lineEdit", (10, 10, 460, 64), "", styleSheet="font: bold 22pt \"esamanru\";")]
    for r, row in enumerate(keys):
        for c, k in enumerate(row):
            name, text = k if isinstance(k, tuple) else ("num_pushButton_" + k, k)
            ws.append(button(name, (10 + c * 116, 86 + r * 88, 110, 82), text))
    css = ["QDialog { border: 3px solid #2E5599; }",
           "QPushButton { font: bold 22pt \"esamanru\"; }",
           "QPushButton#del_pushButton, QPushButton#clear_pushButton, QPushButton#cancel_pushButton,"
           " QPushButton#enter_pushButton, QPushButton#pm_pushButton { font: bold 16pt \"esamanru\"; }",
           "QPushButton#enter_pushButton { background-color: #203864; }"]
    write_form("keypad.ui", dialog("KeyPad", (480, 440), ws, "Keypad", css=css))


def keyboard_keys(x0, y0, pitch, key_h, row_pitch, extra_bottom):
    """The shared key layout; extra_bottom lists (name, caption) placed after the space bar."""
    u = pitch - 6
    ws = []
    digits = list("1234567890")
    for i, d in enumerate(digits):
        ws.append(button("keyboard_pushButton_" + d, (x0 + i * pitch, y0, u, key_h), d))
    ws.append(button("keyboard_pushButton_bs", (x0 + 10 * pitch, y0, u, key_h), "Back", role="small"))
    for i, ch in enumerate("qwertyuiop"):
        ws.append(button("keyboard_pushButton_" + ch, (x0 + pitch // 2 + i * pitch, y0 + row_pitch, u, key_h), ch))
    for i, ch in enumerate("asdfghjkl"):
        ws.append(button("keyboard_pushButton_" + ch, (x0 + 3 * pitch // 4 + i * pitch, y0 + 2 * row_pitch, u, key_h),
                         ch))
    ex = x0 + 3 * pitch // 4 + 9 * pitch
    ws.append(button("keyboard_pushButton_enter", (ex, y0 + 2 * row_pitch, x0 + 11 * pitch - 6 - ex, key_h), "Enter"))
    ws.append(button("keyboard_pushButton_caps", (x0, y0 + 3 * row_pitch, pitch + pitch // 2 - 6, key_h), "Caps",
                     checkable=True))
    for i, ch in enumerate("zxcvbnm"):
        ws.append(button("keyboard_pushButton_" + ch, (x0 + pitch + pitch // 2 + i * pitch, y0 + 3 * row_pitch, u,
                                                       key_h), ch))
    cx = x0 + pitch + pitch // 2 + 7 * pitch
    ws.append(button("keyboard_pushButton_comma", (cx, y0 + 3 * row_pitch, u, key_h), ","))
    ws.append(button("keyboard_pushButton_dot", (cx + pitch, y0 + 3 * row_pitch, u, key_h), "."))
    y4 = y0 + 4 * row_pitch
    ws.append(button("keyboard_pushButton_symbols", (x0, y4, 2 * pitch - 6, key_h), "!?@#$", checkable=True))
    n_extra = len(extra_bottom)
    space_w = (11 - 2 - 2 * n_extra) * pitch - 6
    ws.append(button("keyboard_pushButton_space", (x0 + 2 * pitch, y4, space_w, key_h), "Space"))
    for i, (name, text) in enumerate(extra_bottom):
        ws.append(button(name, (x0 + (11 - 2 * (n_extra - i)) * pitch, y4, 2 * pitch - 6, key_h), text))
    return ws


KEYBOARD_CSS = ["QDialog { border: 3px solid #2E5599; }",
                "QPushButton { font: bold 23pt \"esamanru\"; }",
                "QPushButton#keyboard_pushButton_bs, QPushButton#keyboard_pushButton_enter,"
                " QPushButton#keyboard_pushButton_caps, QPushButton#keyboard_pushButton_symbols,"
                " QPushButton#keyboard_pushButton_space, QPushButton#keyboard_pushButton_ESC,"
                " QPushButton#keyboard_pushButton_OK, QPushButton#keyboard_pushButton_Cancel"
                " { font: bold 18pt \"esamanru\"; }",
                "QPushButton#keyboard_pushButton_caps:checked, QPushButton#keyboard_pushButton_symbols:checked"
                " { background-color: #3672DF; color: #FFFFFF; }"]


def keyboard_forms():
    # The plain keyboard types into the login form's fields; at 345 px high it sits on the
    # screen's last line below the password field, so the operator sees what is typed.
    ws = keyboard_keys(10, 10, 99, 60, 66, [("keyboard_pushButton_ESC", "ESC")])
    write_form("keyboard.ui", dialog("Keyboard", (1110, 345), ws, "Keyboard", css=KEYBOARD_CSS))
    ws = [edit("keyboard_qline", (10, 10, 1100, 56), "", align="Qt::AlignLeft|Qt::AlignVCenter",
               styleSheet="font: bold 20pt \"esamanru\";")]
    ws += keyboard_keys(15, 76, 99, 68, 74, [("keyboard_pushButton_ESC", "ESC")])
    write_form("keyboard_qline.ui", dialog("Keyboard_qline", (1120, 450), ws, "Keyboard", css=KEYBOARD_CSS))
    ws = [textedit("memoEdit", (10, 10, 990, 296), styleSheet="font: 16pt \"esamanru\";")]
    ws += keyboard_keys(10, 318, 90, 74, 80, [("keyboard_pushButton_Cancel", "Cancel"),
                                              ("keyboard_pushButton_OK", "OK")])
    write_form("keyboard_memo.ui", dialog("Memo_Keyboard", (1010, 720), ws, "Keyboard - Memo", css=KEYBOARD_CSS))


def check_committed():
    """Writes the forms into a scratch folder and compares them with the committed ones."""
    global OUT
    committed = OUT
    with tempfile.TemporaryDirectory() as scratch:
        OUT = scratch
        generate()
        OUT = committed
        made = sorted(os.path.basename(f) for f in glob.glob(os.path.join(scratch, "*.ui")))
        kept = sorted(os.path.basename(f) for f in glob.glob(os.path.join(committed, "*.ui")))
        bad = sorted(set(made) ^ set(kept))
        bad += [f for f in made if f in kept and not filecmp.cmp(os.path.join(scratch, f),
                                                                  os.path.join(committed, f), shallow=False)]
    for f in bad:
        print("form out of date: _uiFiles/%s (run python3 scripts/gen_forms.py)" % f)
    print("%d forms checked, %d differ" % (len(made), len(bad)))
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--check"]:
        return check_committed()
    generate()
    return 0


def generate():
    os.makedirs(OUT, exist_ok=True)
    tp9()
    init_form()
    login_form()
    loading_form()
    tool_setting_form()
    set_tool_form()
    set_posture_form()
    cc_form("setCrossoverCounter.ui", "setCrossoverCounter", True)
    cc_form("setCrossoverCounter_View.ui", "setCrossoverCounter_View", False)
    add_target_form()
    help_form()
    keypad_form()
    keyboard_forms()


if __name__ == "__main__":
    sys.exit(main())
