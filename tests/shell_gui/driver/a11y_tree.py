#!/usr/bin/python3
# Reads the accessibility tree of one running program the way a screen reader
# does, over AT-SPI (Debian's python3-pyatspi): every object's role, name and
# text (the Text interface, which holds what a page's element says), whether
# it is showing, and its children. Prints it as JSON: one entry per window of
# the program, {"role", "name", "text", "showing", "children"}.
#
#   a11y_tree.py <process id>
#
# The program must keep its main loop running while this reads: AT-SPI asks
# it (and, for a web page, its web process) for every object.
import json
import sys

import pyatspi

# Text interfaces put U+FFFC where a child object sits in the text.
OBJECT_MARK = "\ufffc"


def text_of(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, -1).replace(OBJECT_MARK, " ").strip()


def node(acc):
    states = acc.getState()
    children = []
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            children.append(node(child))
    return {
        "role": acc.getRoleName(),
        "name": acc.name or "",
        "text": text_of(acc),
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "children": children,
    }


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    windows = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.get_process_id() != pid:
            continue
        windows.extend(node(app.getChildAtIndex(j)) for j in range(app.childCount))
    json.dump(windows, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
