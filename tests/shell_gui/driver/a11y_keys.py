#!/usr/bin/python3
# Presses keys on a running program as a keyboard does and reports, after
# each, where the focus is as a screen reader learns it: over AT-SPI (Debian's
# python3-pyatspi). The keys are real X key events, made by the accessibility
# registry (XTest), so they reach the program through the X server, GTK and
# the page engine like a person's.
#
#   a11y_keys.py <process id> <dialog name> <key>...
#
# A key is "Tab", "Escape", "Return", "space", "Down" or one character ("m"),
# optionally with modifiers in GTK's form ("<Shift>Tab", "<Control>m"), or
# "text:<characters>" to type them. Prints JSON: one entry per key, {"key", "role", "name",
# "description", "inDialog", "dialogShown"}: the focused object (the empty
# role when none is found), whether it lies in the dialog of that name, and
# whether that dialog is in the tree at all.
import json
import sys
import time

import pyatspi

MODIFIERS = {"<Shift>": 1, "<Control>": 4}  # X's modifier masks
KEYSYMS = {"Tab": 0xFF09, "Escape": 0xFF1B, "Return": 0xFF0D, "space": 0x20, "Down": 0xFF54}
SETTLE_SECONDS = 2.0


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def is_dialog(acc, name):
    try:
        return acc.getRole() == pyatspi.ROLE_DIALOG and acc.name == name
    except Exception:
        return False


def where(app, dialog_name):
    """The focused object (the deepest: its ancestors up to the web view are
    focused too), whether it lies in the dialog of that name (the dialog
    itself included), and whether that dialog is in the tree. A page under an
    open modal dialog shows only the dialog, so this walk stays small."""
    found = {"focused": None, "inDialog": False, "dialog": False}

    def walk(acc, in_dialog, depth):
        if acc is None or depth > 80:
            return
        try:
            dialog = is_dialog(acc, dialog_name)
            found["dialog"] = found["dialog"] or dialog
            here = in_dialog or dialog
            if acc.getState().contains(pyatspi.STATE_FOCUSED):
                found["focused"], found["inDialog"] = acc, here
            for i in range(acc.childCount):
                walk(acc.getChildAtIndex(i), here, depth + 1)
        except Exception:
            return

    walk(app, False, 0)
    return found


def describe(acc):
    if acc is None:
        return {"role": "", "name": "", "description": ""}
    return {"role": acc.getRoleName(), "name": acc.name or "", "description": acc.description or ""}


def same(a, b):
    if a is None or b is None:
        return a is b
    try:
        return a == b or (a.path == b.path and a.app == b.app)
    except Exception:
        return a == b


def press(key):
    """Presses and releases a key; its modifiers are held (locked) around it."""
    registry = pyatspi.Registry
    if key.startswith("text:"):
        registry.generateKeyboardEvent(0, key[len("text:"):], pyatspi.KEY_STRING)
        return
    mask = 0
    while key.startswith("<"):
        end = key.index(">") + 1
        mask |= MODIFIERS[key[:end]]
        key = key[end:]
    if mask:
        registry.generateKeyboardEvent(mask, None, pyatspi.KEY_LOCKMODIFIERS)
    try:
        keysym = KEYSYMS[key] if key in KEYSYMS else ord(key)
        registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    finally:
        if mask:
            registry.generateKeyboardEvent(mask, None, pyatspi.KEY_UNLOCKMODIFIERS)


def main():
    pid = int(sys.argv[1])
    dialog_name = sys.argv[2]
    app = app_of(pid)
    if app is None:
        print(json.dumps({"error": "the program is not in the accessibility tree"}))
        return
    report = []
    before = where(app, dialog_name)["focused"]
    for key in sys.argv[3:]:
        press(key)
        # The key is handled and the tree follows a moment later: wait for the
        # focus to move (or, when it does not, the settling time).
        deadline = time.monotonic() + SETTLE_SECONDS
        while True:
            time.sleep(0.05)
            now = where(app, dialog_name)
            if not same(now["focused"], before) or time.monotonic() > deadline:
                break
        report.append({"key": key, **describe(now["focused"]), "inDialog": now["inDialog"],
                       "dialogShown": now["dialog"]})
        before = now["focused"]
    print(json.dumps(report, ensure_ascii=False))


if __name__ == "__main__":
    main()
