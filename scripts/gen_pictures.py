#!/usr/bin/env python3
"""Writes the SVG sources of the pendant's pictures (image/src/**.svg).

The SVG files are committed and are what the build renders (image/tools): each
src/<Dir>/<name>.svg becomes ../image/<Dir>/<name>.png; a name ending in
.ico.svg becomes an icon file, one ending in .gif.svg an animated GIF (the
picture turned a twelfth of a full turn per frame). Variants of one drawing
(pressed, disabled, selected) come from the same function with other colours,
so they stay consistent.

Run:  python3 scripts/gen_pictures.py           (rewrites image/src/)
      python3 scripts/gen_pictures.py --check   (fails when the committed sources differ)
"""
import math
import os
import shutil
import sys

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "image", "src")

BLUE = "#3672DF"
DARK = "#2E5599"
NAVY = "#203864"
LIGHT = "#78C3FF"
AMBER = "#FFC107"
GREY = "#9E9E9E"
DGREY = "#6E6E6E"
WHITE = "#FFFFFF"
FONT = "font-family:'Noto Sans',sans-serif;font-weight:bold"


def project_version():
    """The version of the project() line in the top CMakeLists.txt."""
    import re
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "CMakeLists.txt")
    with open(top) as f:
        return re.search(r"project\(\S+\s+VERSION\s+([0-9.]+)", f.read()).group(1)


def svg(w, h, body, bg=None):
    back = '<rect width="%d" height="%d" fill="%s"/>' % (w, h, bg) if bg else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s%s\n</svg>\n'
            % (w, h, w, h, back, body))


def text(x, y, s, size, fill, anchor="middle", extra=""):
    s = s.replace("&", "&amp;").replace("<", "&lt;")
    return ('<text x="%s" y="%s" font-size="%s" fill="%s" text-anchor="%s" style="%s" %s>%s</text>'
            % (x, y, size, fill, anchor, FONT, extra, s))


FILES = {}


def put(path, content):
    FILES[path] = content


# ------------------------------------------------------------ menu icons
def g_home(c):
    return ('<path d="M64 14 L118 60 L104 60 L104 112 L76 112 L76 80 L52 80 L52 112 L24 112 L24 60 L10 60 Z" '
            'fill="%s"/>' % c)


def g_teaching(c):
    return ('<rect x="18" y="100" width="56" height="14" rx="4" fill="{c}"/>'
            '<rect x="38" y="62" width="16" height="42" fill="{c}"/>'
            '<circle cx="46" cy="62" r="12" fill="{c}"/>'
            '<path d="M40 56 L84 24 L94 38 L50 70 Z" fill="{c}"/>'
            '<circle cx="89" cy="31" r="10" fill="{c}"/>'
            '<path d="M86 28 L112 46 L104 58 L80 40 Z" fill="{c}"/>'
            '<path d="M104 46 L122 48 L122 56 L110 56 M104 58 L118 68 L112 74 L100 64" stroke="{c}" '
            'stroke-width="6" fill="none"/>').format(c=c)


def gear_with_hole(c):
    # A ring drawn as a path with an even-odd hole so the icon stays see-through.
    teeth = "".join('<rect x="55" y="6" width="18" height="26" rx="3" fill="%s" transform="rotate(%d 64 64)"/>'
                    % (c, i * 45) for i in range(8))
    ring = ('<path fill-rule="evenodd" fill="%s" d="M64 24 A40 40 0 1 1 63.99 24 Z '
            'M64 48 A16 16 0 1 0 64.01 48 Z"/>' % c)
    return teeth + ring


def g_person(c):
    return ('<circle cx="50" cy="36" r="22" fill="{c}"/>'
            '<path d="M10 114 C10 78 28 66 50 66 C72 66 90 78 90 114 Z" fill="{c}"/>').format(c=c)


def g_login(c):
    return g_person(c) + ('<path d="M92 52 L118 52 M106 40 L120 52 L106 64" stroke="{c}" stroke-width="9" '
                          'fill="none" stroke-linecap="round" stroke-linejoin="round" transform="translate(-2 0)"/>'
                          ).format(c=c)


def g_logout(c):
    return ('<path d="M20 14 L78 14 L78 40 M78 88 L78 114 L20 114 Z" stroke="{c}" stroke-width="9" fill="none" '
            'stroke-linejoin="round"/><path d="M48 64 L116 64 M98 46 L118 64 L98 82" stroke="{c}" '
            'stroke-width="10" fill="none" stroke-linecap="round" stroke-linejoin="round"/>').format(c=c)


def g_help(c):
    return ('<circle cx="64" cy="64" r="52" fill="none" stroke="{c}" stroke-width="10"/>'
            + text(64, 90, "?", 76, c)).format(c=c)


def g_power(c):
    return ('<path d="M40 34 A40 40 0 1 0 88 34" stroke="{c}" stroke-width="12" fill="none" '
            'stroke-linecap="round"/><line x1="64" y1="12" x2="64" y2="62" stroke="{c}" stroke-width="12" '
            'stroke-linecap="round"/>').format(c=c)


def g_jog(c):
    arrow = '<path d="M64 6 L84 32 L72 32 L72 56 L56 56 L56 32 L44 32 Z" fill="%s" transform="rotate(%d 64 64)"/>'
    return "".join(arrow % (c, a) for a in (0, 90, 180, 270)) + '<circle cx="64" cy="64" r="9" fill="%s"/>' % c


def g_io(c):
    pins = "".join('<rect x="%d" y="10" width="8" height="20" fill="%s"/><rect x="%d" y="98" width="8" '
                   'height="20" fill="%s"/>' % (x, c, x, c) for x in (34, 52, 70, 88))
    return (pins + '<rect x="22" y="28" width="84" height="72" rx="8" fill="%s"/>' % c
            + text(64, 76, "I/O", 30, NAVY if c != NAVY else WHITE))


def g_viewer(c):
    grid = '<rect x="10" y="16" width="90" height="80" rx="6" fill="none" stroke="%s" stroke-width="8"/>' % c
    grid += "".join('<line x1="10" y1="%d" x2="100" y2="%d" stroke="%s" stroke-width="5"/>' % (y, y, c)
                    for y in (40, 62))
    grid += '<line x1="44" y1="16" x2="44" y2="96" stroke="%s" stroke-width="5"/>' % c
    grid += ('<circle cx="90" cy="88" r="20" fill="none" stroke="%s" stroke-width="9"/>'
             '<line x1="104" y1="102" x2="120" y2="118" stroke="%s" stroke-width="11" stroke-linecap="round"/>'
             % (c, c))
    return grid


def g_program(c):
    return ('<path d="M24 10 L80 10 L106 36 L106 118 L24 118 Z" fill="{c}"/>'
            '<path d="M80 10 L80 36 L106 36" fill="none" stroke="white" stroke-width="4"/>'
            '<line x1="38" y1="58" x2="92" y2="58" stroke="white" stroke-width="6"/>'
            '<line x1="38" y1="78" x2="92" y2="78" stroke="white" stroke-width="6"/>'
            '<line x1="38" y1="98" x2="78" y2="98" stroke="white" stroke-width="6"/>').format(c=c)


def g_run(c):
    return '<path d="M34 16 L110 64 L34 112 Z" fill="%s"/>' % c


def menu_icons():
    top = {"home": g_home, "teaching": g_teaching, "setting": gear_with_hole}
    for word, g in top.items():
        put("Button_icon/button_icon_menu_%s.svg" % word, svg(128, 128, g(DARK)))
        put("Button_icon/button_icon_menu_%s_sel.svg" % word, svg(128, 128, g(WHITE)))
    for word in ("teaching", "setting"):
        put("Button_icon/button_icon_menu_%s_disable.svg" % word, svg(128, 128, top[word]("#B3B3B3")))
    side = {"home_login": g_login, "home_logout": g_logout, "home_help": g_help, "home_power": g_power,
            "teaching_jog": g_jog, "teaching_IO": g_io, "teaching_viewer": g_viewer}
    for word, g in side.items():
        put("Button_icon/button_icon_menu_%s.svg" % word, svg(128, 128, g(WHITE)))
    for word in ("teaching_jog", "teaching_IO", "teaching_viewer"):
        put("Button_icon/button_icon_menu_%s_sel.svg" % word, svg(128, 128, side[word](AMBER)))
    put("Button_icon/button_icon_menu_teaching_viewer_disable.svg", svg(128, 128, g_viewer("#3672D9")))
    put("Main/program.svg", svg(128, 128, g_program(DARK)))
    put("Sub/run.ico.svg", svg(64, 64, '<g transform="scale(0.5)">%s</g>' % g_run(DARK)))
    put("Main/menubar.svg", svg(64, 64, '<rect width="64" height="64" rx="12" fill="%s"/>'
                                '<g transform="translate(8 8) scale(0.375)">%s</g>' % (DARK, g_teaching(WHITE))))


# ------------------------------------------------------------ small / big button icons
def small_icons():
    c = WHITE
    sw = 'stroke="%s" stroke-width="7" fill="none" stroke-linecap="round" stroke-linejoin="round"' % c
    cycle = ('<path d="M52 22 A24 24 0 1 0 56 40" %s/><path d="M44 10 L54 22 L40 28" %s/>' % (sw, sw))
    step = ('<path d="M8 32 L40 32 M28 18 L42 32 L28 46" %s/><line x1="54" y1="12" x2="54" y2="52" %s/>'
            % (sw, sw))
    back = ('<path d="M22 14 L8 28 L22 42" %s/><path d="M8 28 L40 28 A16 16 0 0 1 40 60 L28 60" %s/>'
            % (sw, sw))
    target = ('<circle cx="40" cy="32" r="18" %s/><circle cx="40" cy="32" r="4" fill="%s"/>'
              '<path d="M4 32 L18 32 M10 24 L18 32 L10 40" %s/>' % (sw, c, sw))
    for name, body in (("cycle", cycle), ("step", step), ("back", back), ("moveToTarget", target)):
        put("Button_icon/button_icon_small_%s.svg" % name, svg(64, 64, body))


def big_icons():
    def home(c):
        return ('<g transform="translate(14 2) scale(0.47)">%s</g>' % g_home(c)
                + '<rect x="4" y="64" width="80" height="6" rx="3" fill="%s"/>' % c)

    def enc(c):
        ticks = "".join('<line x1="44" y1="6" x2="44" y2="14" stroke="%s" stroke-width="4" transform="rotate(%d 44 34)"/>'
                        % (c, a) for a in range(0, 360, 30))
        return (ticks + '<circle cx="44" cy="34" r="20" fill="none" stroke="%s" stroke-width="6"/>' % c
                + '<line x1="44" y1="34" x2="44" y2="18" stroke="%s" stroke-width="6" stroke-linecap="round"/>' % c)

    def hand(c):
        return ('<rect x="38" y="2" width="12" height="26" fill="{c}"/>'
                '<rect x="22" y="26" width="44" height="12" rx="3" fill="{c}"/>'
                '<rect x="22" y="36" width="10" height="26" fill="{c}"/><rect x="56" y="36" width="10" height="26" '
                'fill="{c}"/><path d="M70 64 L84 64 L84 50" stroke="{c}" stroke-width="4" fill="none"/>'
                '<path d="M4 64 L18 64 L18 50" stroke="{c}" stroke-width="4" fill="none"/>').format(c=c)

    for name, g in (("homePostion", home), ("encoderReset", enc), ("handAlignment", hand)):
        put("Button_icon/button_icon_big_%s.svg" % name, svg(88, 70, g(WHITE)))
        put("Button_icon/button_icon_big_%s_click.svg" % name, svg(88, 70, g(NAVY)))


def tabs():
    for word in ("speed", "pitch"):
        put("Button_icon/button_tab_vertical_%s_off.svg" % word, svg(112, 48,
            '<rect x="2" y="2" width="108" height="44" rx="6" fill="white" stroke="%s" stroke-width="3"/>' % DARK
            + text(56, 32, word.upper(), 18, NAVY)))
        put("Button_icon/button_tab_vertical_%s_on.svg" % word, svg(112, 48,
            '<rect x="2" y="2" width="108" height="44" rx="6" fill="%s" stroke="%s" stroke-width="3"/>' % (NAVY, DARK)
            + '<rect x="8" y="38" width="96" height="4" rx="2" fill="%s"/>' % AMBER
            + text(56, 30, word.upper(), 18, WHITE)))


# ------------------------------------------------------------ jog arrows
AXIS = {"X": "#D8453B", "Y": "#2E9E52", "Z": BLUE}


def arrow_button(axis, plus, fill, label_fill, pressed=False):
    # Arrow pointing right for X+, left for X-, up for Y+/Z+, down for Y-/Z-.
    if axis == "X":
        angle = 0 if plus else 180
    else:
        angle = -90 if plus else 90
    off = 3 if pressed else 0
    shape = ('<path d="M12 38 L62 38 L62 12 L104 55 L62 98 L62 72 L12 72 Z" fill="%s" stroke="%s" stroke-width="4" '
             'stroke-linejoin="round" transform="translate(%d %d) rotate(%d 55 55)"/>'
             % (fill, "#1A1A1A" if fill != GREY else "#7A7A7A", off, off, angle))
    lx, ly = {0: (40, 64), 180: (70, 64), -90: (55, 80), 90: (55, 48)}[angle]
    label = text(lx + off, ly + off, "%s%s" % (axis, "+" if plus else "\u2212"), 24, label_fill)
    plate = ('<rect x="2" y="2" width="106" height="106" rx="12" fill="%s" stroke="%s" stroke-width="3"/>'
             % ("#E8EEF6" if fill != GREY else "#D9D9D9", DARK if fill != GREY else DGREY))
    return svg(110, 110, plate + shape + label)


def lighten(hexc, f=0.45):
    r, g, b = int(hexc[1:3], 16), int(hexc[3:5], 16), int(hexc[5:7], 16)
    r, g, b = (int(v + (255 - v) * f) for v in (r, g, b))
    return "#%02X%02X%02X" % (r, g, b)


def jog_arrows():
    for axis in "XYZ":
        for plus in (True, False):
            base = "%s%s" % (axis, "p" if plus else "m")
            put("XYZ/%s.svg" % base, arrow_button(axis, plus, AXIS[axis], WHITE))
            click = base + ("click" if base == "Ym" else "Click")
            put("XYZ/%s.svg" % click, arrow_button(axis, plus, lighten(AXIS[axis]), NAVY, pressed=True))
            put("XYZ/%sDisable.svg" % base, arrow_button(axis, plus, GREY, "#EEEEEE"))


def rotation():
    for ax in ("Rz", "Ry", "Rx"):
        for name, fill, stroke, tc in (("%sBackgrnd" % ax, "#E8EEF6", DARK, NAVY), ("Gray%sBG" % ax, "#D9D9D9", DGREY,
                                                                                   "#8A8A8A")):
            body = ('<rect x="2" y="2" width="302" height="106" rx="53" fill="%s" stroke="%s" stroke-width="3"/>'
                    % (fill, stroke))
            body += ('<path d="M128 72 A30 18 0 1 0 178 72" fill="none" stroke="%s" stroke-width="5"/>'
                     '<path d="M172 62 L180 74 L166 78" fill="none" stroke="%s" stroke-width="5" '
                     'stroke-linejoin="round"/>' % (tc, tc))
            body += text(153, 48, ax, 26, tc)
            put("XYZ/%s.svg" % name, svg(306, 110, body))

        def rbtn(plus, fill, tc, off=0):
            sign = "+" if plus else "\u2212"
            return svg(90, 90, '<circle cx="%d" cy="%d" r="41" fill="%s" stroke="#1A1A1A" stroke-width="3"/>'
                       % (45 + off, 45 + off, fill) + text(45 + off, 60 + off, sign, 44, tc))

        color = BLUE
        put("XYZ/%spBtn.svg" % ax, rbtn(True, color, WHITE))
        put("XYZ/%smBtn.svg" % ax, rbtn(False, color, WHITE))
        put("XYZ/%spBtnClick.svg" % ax, rbtn(True, LIGHT, NAVY, 2))
        put("XYZ/%smBtnClick.svg" % ax, rbtn(False, LIGHT, NAVY, 2))
    put("XYZ/GrayPlusBtn.svg", svg(90, 90, '<circle cx="45" cy="45" r="41" fill="%s" stroke="#7A7A7A" '
                                  'stroke-width="3"/>' % GREY + text(45, 60, "+", 44, "#EEEEEE")))
    put("XYZ/GrayMinusBtn.svg", svg(90, 90, '<circle cx="45" cy="45" r="41" fill="%s" stroke="#7A7A7A" '
                                   'stroke-width="3"/>' % GREY + text(45, 60, "\u2212", 44, "#EEEEEE")))


# ------------------------------------------------------------ robots
def link(x1, y1, x2, y2, w, c, edge="#1A1A1A"):
    return ('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="%s" stroke-linecap="round"/>'
            '<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="%s" stroke-linecap="round"/>'
            % (x1, y1, x2, y2, edge, w + 4, x1, y1, x2, y2, c, w))


def joint(x, y, r, c="#E8EEF6", edge="#1A1A1A"):
    return '<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="3"/>' % (x, y, r, c, edge)


def tag(x, y, s):
    return ('<rect x="%s" y="%s" width="44" height="26" rx="5" fill="%s"/>' % (x - 22, y - 13, AMBER)
            + text(x, y + 7, s, 17, "#000000"))


def robot_arm(labels):
    c = BLUE
    body = '<rect x="50" y="300" width="100" height="24" rx="6" fill="%s" stroke="#1A1A1A" stroke-width="3"/>' % NAVY
    body += link(100, 300, 100, 240, 40, c) + joint(100, 240, 24)
    body += link(100, 240, 80, 120, 28, c) + joint(80, 120, 20)
    body += link(80, 120, 150, 90, 22, c) + joint(150, 90, 14)
    body += link(150, 90, 168, 130, 12, c) + joint(168, 130, 9)
    body += '<path d="M160 140 L160 160 M176 140 L176 160" stroke="#1A1A1A" stroke-width="6"/>'
    if labels:
        body += tag(46, 276, "J1") + tag(46, 226, "J2") + tag(36, 112, "J3") + tag(118, 58, "J4")
        body += tag(178, 74, "J5") + tag(180, 186, "J6")
    return body


def robot_scara(labels):
    c = BLUE
    body = '<rect x="40" y="300" width="90" height="24" rx="6" fill="%s" stroke="#1A1A1A" stroke-width="3"/>' % NAVY
    body += link(85, 300, 85, 130, 40, c) + joint(85, 130, 24)
    body += link(85, 130, 150, 130, 30, c) + joint(150, 130, 18)
    body += link(150, 130, 175, 150, 22, c)
    body += link(175, 120, 175, 250, 10, "#B0B8C4")
    if labels:
        body += tag(40, 150, "J1") + tag(150, 96, "J2") + tag(150, 230, "J3") + tag(175, 276, "J4")
    return body


def robot_delta(labels):
    c = BLUE
    body = '<rect x="20" y="40" width="160" height="34" rx="8" fill="%s" stroke="#1A1A1A" stroke-width="3"/>' % NAVY
    for x0, x1, x2 in ((40, 30, 82), (100, 100, 100), (160, 170, 118)):
        body += link(x0, 74, x1, 150, 14, c) + joint(x1, 150, 10) + link(x1, 150, x2, 250, 8, "#B0B8C4")
    body += '<rect x="74" y="244" width="52" height="16" rx="4" fill="%s" stroke="#1A1A1A" stroke-width="3"/>' % c
    body += link(100, 260, 100, 290, 8, "#B0B8C4")
    if labels:
        body += tag(28, 112, "J1") + tag(124, 112, "J2") + tag(176, 112, "J3") + tag(100, 316, "J4")
    return body


def robot_linear(labels):
    body = '<rect x="10" y="150" width="180" height="40" rx="6" fill="%s" stroke="#1A1A1A" stroke-width="3"/>' % NAVY
    body += '<rect x="70" y="120" width="60" height="40" rx="6" fill="%s" stroke="#1A1A1A" stroke-width="3"/>' % BLUE
    body += '<path d="M30 220 L170 220 M150 208 L170 220 L150 232 M50 208 L30 220 L50 232" stroke="#1A1A1A" ' \
            'stroke-width="5" fill="none"/>'
    if labels:
        body += tag(100, 100, "J1")
    return body


def robot_twu(labels):
    c = BLUE
    body = '<rect x="20" y="290" width="160" height="34" rx="6" fill="%s" stroke="#1A1A1A" stroke-width="3"/>' % NAVY
    body += link(60, 290, 60, 90, 26, c) + '<rect x="40" y="150" width="110" height="34" rx="6" fill="%s" ' \
                                             'stroke="#1A1A1A" stroke-width="3"/>' % c
    body += link(140, 184, 140, 240, 10, "#B0B8C4")
    body += '<rect x="120" y="240" width="40" height="20" rx="4" fill="%s" stroke="#1A1A1A" stroke-width="3"/>' % AMBER
    body += '<rect x="150" y="40" width="40" height="60" rx="4" fill="#E8EEF6" stroke="#1A1A1A" stroke-width="3"/>'
    body += text(170, 76, "I/O", 14, NAVY)
    if labels:
        body += tag(30, 120, "J1") + tag(110, 130, "J2")
    return body


def robot_dravo(labels):
    c = BLUE
    body = '<rect x="45" y="300" width="110" height="24" rx="6" fill="%s" stroke="#1A1A1A" stroke-width="3"/>' % NAVY
    body += link(100, 300, 100, 200, 40, c) + joint(100, 200, 24)
    body += link(100, 200, 150, 110, 26, c) + joint(150, 110, 18)
    body += link(150, 110, 150, 200, 16, c) + joint(150, 200, 11)
    body += '<path d="M140 214 L140 236 M160 214 L160 236" stroke="#1A1A1A" stroke-width="6"/>'
    if labels:
        body += tag(46, 270, "J1") + tag(46, 196, "J2") + tag(176, 96, "J3") + tag(178, 222, "J4")
    return body


ROBOTS = {"6AXIS": robot_arm, "SCARA": robot_scara, "DELTA": robot_delta, "TWU": robot_twu, "Dravo": robot_dravo}


def robots():
    for name, f in ROBOTS.items():
        body = '<rect x="2" y="2" width="196" height="350" rx="10" fill="#F4F7FB" stroke="%s" stroke-width="3"/>' % DARK
        body += '<g transform="translate(0 10)">%s</g>' % f(True)
        put("Joint/Joint_%s.svg" % name, svg(200, 354, body))
    floor = ('<defs><radialGradient id="bg" cx="50%" cy="40%" r="70%"><stop offset="0" stop-color="#FFFFFF"/>'
             '<stop offset="1" stop-color="#D5DFEC"/></radialGradient></defs>'
             '<rect width="340" height="340" rx="14" fill="url(#bg)"/>'
             '<ellipse cx="170" cy="318" rx="120" ry="12" fill="#000000" fill-opacity="0.15"/>')
    for file, f in (("Vexo", robot_arm), ("Scara", robot_scara), ("Delta", robot_delta), ("Cartesian", robot_linear),
                    ("TWU", robot_twu), ("img_Dravo", robot_dravo)):
        put("Main/%s.svg" % file, svg(340, 340, floor + '<g transform="translate(60 -4) scale(1.0)">%s</g>' % f(False)))


# ------------------------------------------------------------ I/O
def io():
    put("IO/IO_Off.svg", svg(40, 40, '<circle cx="20" cy="20" r="17" fill="#4A4A4A" stroke="#1A1A1A" stroke-width="3"/>'
                                     '<circle cx="15" cy="14" r="5" fill="#8A8A8A"/>'))
    put("IO/IO_On.svg", svg(40, 40, '<defs><radialGradient id="g" cx="40%" cy="35%" r="65%"><stop offset="0" '
                                    'stop-color="#D9FFD0"/><stop offset="0.5" stop-color="#35D64A"/><stop offset="1" '
                                    'stop-color="#138A25"/></radialGradient></defs>'
                                    '<circle cx="20" cy="20" r="17" fill="url(#g)" stroke="#0B5516" stroke-width="3"/>'))

    def toggle(w, h, on, label):
        r = h / 2
        track = "#2E9E52" if on else "#B8B8B8"
        knob_x = w - r if on else r
        s = ('<rect x="1.5" y="1.5" width="%s" height="%s" rx="%s" fill="%s" stroke="#1A1A1A" stroke-width="3"/>'
             % (w - 3, h - 3, r - 1.5, track))
        s += '<circle cx="%s" cy="%s" r="%s" fill="white" stroke="#1A1A1A" stroke-width="2"/>' % (knob_x, r, r - 5)
        if label:
            s += text(r + 4 if on else w - r - 4, r + 6, "ON" if on else "OFF", h * 0.42,
                      "white" if on else "#333333")
        return svg(w, h, s)

    put("IO/IO_Toggle_Off.svg", toggle(72, 36, False, True))
    put("IO/IO_Toggle_On.svg", toggle(72, 36, True, True))
    put("IO/IO_tch_Off.svg", toggle(60, 30, False, False))
    put("IO/IO_tch_On.svg", toggle(60, 30, True, False))

    def connector(w, h, title, rows):
        s = '<rect x="2" y="2" width="%d" height="%d" rx="10" fill="#F4F7FB" stroke="%s" stroke-width="3"/>' % (
            w - 4, h - 4, DARK)
        s += '<rect x="2" y="2" width="%d" height="44" rx="10" fill="%s"/>' % (w - 4, DARK)
        s += text(w / 2, 32, title, 20, WHITE)
        return s

    labels = ""
    for i, n in enumerate(["DI 1-8", "DI 9-16", "DO 1-8", "DO 9-16", "24V / 0V"]):
        y = 110 + i * 110
        labels += '<line x1="104" y1="%d" x2="140" y2="%d" stroke="%s" stroke-width="3"/>' % (y, y, DARK)
        labels += text(146, y + 7, n, 20, NAVY, anchor="start")
    put("IO/DIO_img.svg", svg(306, 620, connector(306, 620, "DIGITAL I/O", []) +
                              '<rect x="40" y="62" width="60" height="540" rx="8" fill="#2B2B2B"/>' +
                              "".join('<circle cx="70" cy="%d" r="7" fill="#C9A227" stroke="#1A1A1A" stroke-width="2"/>'
                                      % (78 + i * 15.5) for i in range(34)) + labels))
    tlabels = ""
    for i, n in enumerate(["Gripper", "Door", "Jog keys", "Outputs", "24V / 0V"]):
        y = 110 + i * 110
        tlabels += '<line x1="104" y1="%d" x2="140" y2="%d" stroke="%s" stroke-width="3"/>' % (y, y, DARK)
        tlabels += text(146, y + 7, n, 20, NAVY, anchor="start")
    put("IO/TWU_DIO_img.svg", svg(306, 620, connector(306, 620, "TWU EXT. I/O", []) +
                                  '<rect x="40" y="62" width="60" height="540" rx="8" fill="#2B2B2B"/>' +
                                  "".join('<rect x="62" y="%d" width="16" height="10" fill="#C9A227" stroke="#1A1A1A" '
                                          'stroke-width="2"/>' % (74 + i * 15.5) for i in range(34)) + tlabels))
    aio = connector(830, 310, "ARM CONNECTOR", [])
    aio += '<rect x="60" y="90" width="710" height="120" rx="60" fill="#2B2B2B"/>'
    for i in range(8):
        x = 120 + i * 80
        aio += '<circle cx="%d" cy="130" r="12" fill="#C9A227" stroke="#1A1A1A" stroke-width="2"/>' % x
        aio += text(x, 250, "AI%d" % (i + 1), 18, NAVY)
    for i in range(4):
        x = 120 + i * 80
        aio += '<circle cx="%d" cy="172" r="12" fill="#8FB7E8" stroke="#1A1A1A" stroke-width="2"/>' % x
        aio += text(x, 282, "AO%d" % (i + 1), 18, NAVY)
    aio += text(600, 180, "24V  0V", 20, WHITE)
    put("IO/AIO_img.svg", svg(830, 310, aio))


# ------------------------------------------------------------ general controls
def general():
    def radio(checked, ring, dot):
        s = '<circle cx="15" cy="15" r="12.5" fill="white" stroke="%s" stroke-width="3"/>' % ring
        if checked:
            s += '<circle cx="15" cy="15" r="7" fill="%s"/>' % dot
        return svg(30, 30, s)

    put("QRadioButton/QRadiobutton_unchecked.svg", radio(False, DARK, BLUE))
    put("QRadioButton/QRadiobutton_unchecked_hover.svg", radio(False, "#4472C4", BLUE))
    put("QRadioButton/QRadiobutton_unchecked_pressed.svg", radio(False, LIGHT, BLUE))
    put("QRadioButton/QRadiobutton_checked.svg", radio(True, DARK, BLUE))
    put("QRadioButton/QRadiobutton_checked_hover.svg", radio(True, "#4472C4", "#4472C4"))
    put("QRadioButton/QRadiobutton_checked_pressed.svg", radio(True, LIGHT, LIGHT))
    put("Button_general/button_checkBox_off.svg", svg(25, 25, '<rect x="1.5" y="1.5" width="22" height="22" rx="4" '
                                                             'fill="white" stroke="%s" stroke-width="3"/>' % DARK))
    put("Button_general/button_checkBox_on.svg", svg(25, 25, '<rect x="1.5" y="1.5" width="22" height="22" rx="4" '
                                                            'fill="%s" stroke="%s" stroke-width="3"/>'
                                                            '<path d="M6 13 L11 18 L19 7" stroke="white" '
                                                            'stroke-width="3.5" fill="none" stroke-linecap="round" '
                                                            'stroke-linejoin="round"/>' % (BLUE, DARK)))

    def updown(up, fill, chevron):
        d = "M24 58 L45 34 L66 58" if up else "M24 34 L45 58 L66 34"
        return svg(90, 90, '<rect x="2" y="2" width="86" height="86" rx="10" fill="%s" stroke="%s" stroke-width="3"/>'
                   '<path d="%s" stroke="%s" stroke-width="10" fill="none" stroke-linecap="round" '
                   'stroke-linejoin="round"/>' % (fill, DARK, d, chevron))

    put("Button_general/button_teaching_out_up.svg", updown(True, BLUE, WHITE))
    put("Button_general/button_teaching_out_up_click.svg", updown(True, LIGHT, NAVY))
    put("Button_general/button_teaching_out_down.svg", updown(False, BLUE, WHITE))
    put("Button_general/button_teaching_out_down_click.svg", updown(False, LIGHT, NAVY))

    def handle(fill):
        grips = "".join('<line x1="%d" y1="11" x2="%d" y2="29" stroke="white" stroke-width="3"/>' % (x, x)
                        for x in (40, 50, 60))
        return svg(100, 40, '<rect x="1.5" y="1.5" width="97" height="37" rx="8" fill="%s" stroke="#1A1A1A" '
                   'stroke-width="3"/>%s' % (fill, grips))

    put("Button_general/button_combo_arrow.svg", svg(24, 16, '<path d="M3 3 L12 13 L21 3 Z" fill="%s"/>' % NAVY))
    put("Button_general/button_slider.svg", handle(NAVY))
    put("Button_general/button_slider_click.svg", handle("#4472C4"))


# ------------------------------------------------------------ brand, backgrounds, help, animation
def logo_mark(c1, c2):
    return ('<rect x="0" y="0" width="64" height="64" rx="12" fill="%s"/>' % c1
            + '<g transform="translate(4 4) scale(0.44)">%s</g>' % g_teaching(c2))


def brand():
    put("Main/logo.svg", svg(300, 90, '<g transform="translate(14 13)">%s</g>' % logo_mark(DARK, WHITE)
                             + text(92, 52, "QX90", 40, NAVY, anchor="start")
                             + text(94, 76, "TEACH PENDANT", 15, BLUE, anchor="start", extra='letter-spacing="2"')))
    # One 24-pixel column of the page background: the pages repeat it across,
    # so memory holds a strip instead of a whole page's picture. The grid line
    # at its right edge continues at the left edge of the next copy.
    bg = ('<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#E9EEF4"/>'
          '<stop offset="1" stop-color="#D3DCE7"/></linearGradient></defs>'
          '<rect width="24" height="711" fill="url(#g)"/>')
    bg += "".join('<line x1="%d" y1="0" x2="%d" y2="711" stroke="#C7D2DF" stroke-width="1" opacity="0.6"/>' % (x, x)
                  for x in (0, 24))
    bg += "".join('<line x1="0" y1="%d" x2="24" y2="%d" stroke="#C7D2DF" stroke-width="1" opacity="0.6"/>' % (y, y)
                  for y in range(24, 711, 24))
    bg += '<rect x="0" y="0" width="24" height="4" fill="%s"/>' % DARK
    put("Main/TP_GUI_BG.svg", svg(24, 711, bg))
    boot = ('<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="%s"/>'
            '<stop offset="1" stop-color="#0E1A30"/></linearGradient></defs>'
            '<rect width="1280" height="800" fill="url(#g)"/>' % NAVY)
    boot += '<g transform="translate(120 250) scale(2.4)">%s</g>' % logo_mark(BLUE, WHITE)
    boot += text(300, 340, "QX90", 96, WHITE, anchor="start")
    boot += text(306, 400, "TEACH PENDANT", 34, LIGHT, anchor="start", extra='letter-spacing="6"')
    boot += '<rect x="760" y="80" width="500" height="300" rx="14" fill="#000000" fill-opacity="0.35" ' \
            'stroke="%s" stroke-width="2"/>' % BLUE
    boot += text(120, 700, "Starting up - connecting to the robot controller", 22, "#B7C6DE", anchor="start")
    put("Main/home_loading.svg", svg(1280, 800, boot))

    # help cover and licence pages
    cover = '<rect width="890" height="620" fill="white"/><rect width="890" height="150" fill="%s"/>' % NAVY
    cover += '<g transform="translate(40 40) scale(1.1)">%s</g>' % logo_mark(BLUE, WHITE)
    cover += text(130, 92, "QX90 Teach Pendant", 40, WHITE, anchor="start")
    cover += text(132, 124, "User Guide", 22, LIGHT, anchor="start")
    items = ["1  Getting started: the pendant, safety, screen layout",
             "2  Home: robot information, memo, service contact, login",
             "3  Teaching: jog, teach files, move to target, path check,",
             "    tool offset, I/O, teach data viewer",
             "4  Setting: clock, device tests, history, update",
             "5  License"]
    for i, s in enumerate(items):
        cover += text(60, 220 + i * 48, s, 22, NAVY, anchor="start")
    cover += text(60, 580, "Choose a topic on the left or page with Before / After.", 18, DGREY, anchor="start")
    put("Help/help_home.svg", svg(890, 620, cover))
    lic = '<rect width="890" height="620" fill="white"/><rect width="890" height="70" fill="%s"/>' % NAVY
    lic += text(40, 46, "License", 30, WHITE, anchor="start")
    lines = ["Pendant software: QX90 teach pendant, version %s." % project_version(),
             "",
             "Qt 5 (core, GUI, widgets, UI tools) is used under the GNU Lesser General",
             "Public License version 3; its source is available from the Qt Project.",
             "",
             "The text face is Noto Sans, Copyright 2012 Google Inc.,",
             "licensed under the SIL Open Font License, Version 1.1.",
             "",
             "libssh (LGPL 2.1), libcurl (curl license), libgpiod (LGPL 2.1),",
             "SDL2 and SDL2_mixer (zlib license)."]
    for i, s in enumerate(lines):
        lic += text(40, 130 + i * 40, s, 20, "#1A1A1A", anchor="start")
    put("Help/license.svg", svg(890, 620, lic))

    # loading animation: twelve dots, darker towards the head; turned per frame
    dots = ""
    for i in range(12):
        a = math.radians(i * 30 - 90)
        x, y = 90 + 62 * math.cos(a), 90 + 62 * math.sin(a)
        dots += '<circle cx="%.2f" cy="%.2f" r="%.1f" fill="#000000" fill-opacity="%.2f"/>' % (
            x, y, 9 + i * 0.5, 0.12 + 0.8 * i / 11)
    put("Etc/Blackloading.gif.svg", svg(180, 180, dots))


def main():
    menu_icons()
    small_icons()
    big_icons()
    tabs()
    jog_arrows()
    rotation()
    robots()
    io()
    general()
    brand()
    if sys.argv[1:] == ["--check"]:
        bad = []
        for path, content in sorted(FILES.items()):
            full = os.path.join(SRC, path)
            if not os.path.isfile(full) or open(full, encoding="utf-8").read() != content:
                bad.append(path)
        for root, _, files in os.walk(SRC):
            for f in files:
                rel = os.path.relpath(os.path.join(root, f), SRC)
                if rel not in FILES:
                    bad.append(rel)
        for path in bad:
            print("picture source out of date: image/src/%s (run python3 scripts/gen_pictures.py)" % path)
        print("%d picture sources checked, %d differ" % (len(FILES), len(bad)))
        sys.exit(1 if bad else 0)
    if os.path.isdir(SRC):
        shutil.rmtree(SRC)
    for path, content in sorted(FILES.items()):
        full = os.path.join(SRC, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(content)
    print("%d pictures" % len(FILES))


if __name__ == "__main__":
    main()
