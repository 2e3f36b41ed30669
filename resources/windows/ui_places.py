#!/usr/bin/env python3
"""Writes the places of Qt Designer layouts as a C++ header for the Win32 windows, so that the
layout is kept once, in the .ui files, and the Win32 code places its controls from them.

    ui_places.py OUTPUT.h LAYOUT.ui...

Each layout becomes a namespace named after its form (`Mainf`, `AboutBox`) holding one
`win32_ui::Place` for every widget that has a geometry, under the widget's name; the form's own
geometry is `Form`. The places are those of the file: pixels at 96 dpi, relative to the parent.
"""
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")


def places_of(path):
    """The form's name and its (name, x, y, width, height) in the file's order."""
    root = ElementTree.parse(path).getroot()
    form = root.find("widget")
    if form is None:
        sys.exit("%s: no form" % path)
    places = []
    for widget in form.iter("widget"):
        rect = widget.find("property[@name='geometry']/rect")
        if rect is None:
            continue
        name = "Form" if widget is form else widget.get("name")
        if not IDENTIFIER.match(name or ""):
            sys.exit("%s: %r is no C++ name" % (path, name))
        try:
            numbers = [int(rect.findtext(field)) for field in ("x", "y", "width", "height")]
        except (TypeError, ValueError):
            sys.exit("%s: the geometry of %s is not four whole numbers" % (path, name))
        places.append((name, *numbers))
    return form.get("name"), places


def header(layouts):
    sources = ", ".join(os.path.basename(path) for path in layouts)
    lines = [
        "#pragma once",
        "// Written at build time by resources/windows/ui_places.py from %s." % sources,
        "// The layouts' places at 96 dpi, relative to the parent: change the .ui file, not this.",
        "",
        '#include "ui/win32/controls.h"',
        "",
        "namespace ui_places {",
    ]
    for path in layouts:
        form, places = places_of(path)
        lines += ["", "namespace %s {" % form]
        lines += ["inline constexpr win32_ui::Place %s{%d, %d, %d, %d};" % place for place in places]
        lines += ["} // namespace %s" % form]
    lines += ["", "} // namespace ui_places", ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: ui_places.py OUTPUT.h LAYOUT.ui...")
    output, layouts = sys.argv[1], sys.argv[2:]
    text = header(layouts)
    # Whole or not at all: a build stopped halfway leaves no half header behind.
    with open(output + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(output + ".new", output)


if __name__ == "__main__":
    main()
