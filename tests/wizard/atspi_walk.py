#!/usr/bin/python3
"""What a screen reader gets of the running program over AT-SPI.

Walks the main window of the application "vantorix" page by page: the input list (the program was
started with a file), the output page with each of two format classes, the summary of the conversion,
the start page, the link page before and after its Paste, the question box of its Back and the start
page again; then opens the Help menu and closes the window, every button pressed through the action
interface. On every page each showing control must be in the table below: the same role, the visible
caption as its name, and the checked state for radio buttons and check boxes. Prints the offending
controls and ends with 1 when anything differs.

Usage: atspi_walk.py CLIP LINK (the file the program was started with, the link on the clipboard)
"""

import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

APPLICATION = "vantorix"
TITLE = "Vantorix Video Converter"

BUTTON = pyatspi.ROLE_PUSH_BUTTON
RADIO = pyatspi.ROLE_RADIO_BUTTON
CHECK = pyatspi.ROLE_CHECK_BOX
LINK = pyatspi.ROLE_LINK
LIST = pyatspi.ROLE_LIST
COMBO = pyatspi.ROLE_COMBO_BOX
TEXT = pyatspi.ROLE_TEXT
PROGRESS = pyatspi.ROLE_PROGRESS_BAR
TABLE = pyatspi.ROLE_TABLE
TREE = pyatspi.ROLE_TREE
CELL = pyatspi.ROLE_TABLE_CELL
ITEM = pyatspi.ROLE_LIST_ITEM
MENU_ITEM = pyatspi.ROLE_MENU_ITEM

CONTROL_ROLES = {BUTTON, RADIO, CHECK, LINK, LIST, COMBO, TEXT, PROGRESS, TABLE, TREE, CELL, ITEM, MENU_ITEM,
                 pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
                 pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE_ITEM,
                 pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_MENU}
ITEM_VIEWS = {LIST, TABLE, TREE, pyatspi.ROLE_TREE_TABLE}
ITEM_ROLES = {ITEM, CELL, pyatspi.ROLE_TREE_ITEM}

# How long the program may take to show a page or to build its tree: a sanitizer build is slow.
WAIT_SECONDS = 60


class Prefix(str):
    """A name of which only the start is known: the rest is the probe's reading of the file."""


def chrome(next_caption, exit_caption):
    """The buttons and the link around the page area."""
    return [(BUTTON, "Minimize"), (BUTTON, "Close"), (BUTTON, "Help"), (BUTTON, "Log"), (BUTTON, "Back"),
            (BUTTON, next_caption), (BUTTON, exit_caption), (LINK, "more free tools...")]


def radios(captions, checked):
    return [(RADIO, caption, caption == checked) for caption in captions]


VIDEO_FORMATS = ["AVI", "MP4", "FLV", "SWF", "MPEG", "RM", "WMV", "MOV", "3GP"]
AUDIO_FORMATS = ["WAV", "MP3", "WMA", "OGG", "AAC", "M4A", "FLAC", "MP2"]
CLASSES = ["Video", "Device", "Audio"]
DOWNLOAD = "Download video from YouTube"
CONVERT = "Convert audio/video (previously downloaded) from file"


def input_list_page(clip):
    return ('Select the videos you want to convert. Use "Move Up" and "Move Down" to change the order.',
            [(TABLE, "Input files"), (CELL, Prefix(clip + ", Duration: "))] +
            [(BUTTON, caption) for caption in
             ("Add Video...", "Delete", "Clear", "Move Up", "Move Down", "Play")] +
            chrome("Next", "Cancel"))


def output_page(format_class, formats, checked_format):
    return ("Select an output mode and specify a path for the output files.",
            [(TEXT, "Output directory:"), (BUTTON, "Select..."), (COMBO, "Presets:")] +
            radios(CLASSES, format_class) + radios(formats, checked_format) + chrome("Convert", "Cancel"))


MODE_PAGE = ("Welcome to %s! What do you want to do?" % TITLE,
             [(BUTTON, DOWNLOAD), (BUTTON, CONVERT)] + radios([DOWNLOAD, CONVERT], DOWNLOAD) +
             chrome("Next", "Exit"))

SUMMARY_PAGE = ("The conversion is finished.", [(LINK, "Open folder")] + chrome("Finish", "Exit"))

def link_page(links):
    return ("Copy a YouTube link from your browser address bar and Paste here",
            [(LIST, "Input URLs"), (BUTTON, "Paste"), (BUTTON, "Remove"), (BUTTON, "Empty"),
             (TEXT, "Output directory:"), (BUTTON, "Select..."), (CHECK, "Prefer YouTube high quality", True),
             (BUTTON, "Config...")] + [(ITEM, link) for link in links[:1]] + chrome("Download", "Cancel"))


HELP_MENU = [(MENU_ITEM, caption) for caption in
             ("Help Content", "How Tos & Tutorial Videos...", "Home Page...", "More Free Tools...",
              "Check for Updates...", "Contact Technical Support...", "About")]

CONFIRMATION = ("Are you sure to cancel and go back?", [(BUTTON, "Yes"), (BUTTON, "No")])


class Failure(Exception):
    pass


problems = []


def wait_for(what, probe):
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        try:
            found = probe()
        except GLib.Error:  # the tree changed under the walk
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failure("%s did not appear within %d s" % (what, WAIT_SECONDS))
        time.sleep(0.2)


def role_name(role):
    return Atspi.role_get_name(role)


def showing(node):
    return node is not None and node.getState().contains(pyatspi.STATE_SHOWING)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def step(node, index):
    return "%s[%d]" % (node.getRoleName().replace(" ", "-"), index)


def showing_controls(node, path=""):
    """(control, path) of every showing control under the node; of an item view only its first item
    (a closed combo box's drop-down list claims to show every entry, so it is left out)."""
    found = []
    for index, child in enumerate(children(node)):
        if not showing(child):
            continue
        child_path = path + "/" + step(child, index)
        role = child.getRole()
        if role in CONTROL_ROLES:
            found.append((child, child_path))
        if role in ITEM_VIEWS:
            items = [(i, item) for i, item in enumerate(children(child)) if showing(item) and item.getRole() in ITEM_ROLES]
            if items:
                found.append((items[0][1], child_path + "/" + step(items[0][1], items[0][0])))
        elif role != COMBO:
            found.extend(showing_controls(child, child_path))
    return found


def describe(control, path):
    states = control.getState()
    checked = " (checked)" if states.contains(pyatspi.STATE_CHECKED) else ""
    return "%s %r%s at %s" % (control.getRoleName(), control.name, checked, path)


def value_of(control):
    """The text a field or a progress bar shows, which must not stand in for its name."""
    if control.getRole() == TEXT:
        text = control.queryText()
        return text.getText(0, text.characterCount)
    if control.getRole() == PROGRESS:
        return "%d%%" % control.queryValue().currentValue
    return None


def matches(control, expected):
    role, name = expected[0], expected[1]
    if control.getRole() != role:
        return False
    return control.name.startswith(name) if isinstance(name, Prefix) else control.name == name


def differences(found, table):
    """Every showing control is one row of the table, and every row shows: the exceptions."""
    unmatched = list(table)
    bad = []
    for control, path in found:
        row = next((expected for expected in unmatched if matches(control, expected)), None)
        if row is None:
            reason = "no name" if not control.name.strip() else "not expected in this role with this name"
            bad.append("%s: %s" % (describe(control, path), reason))
            continue
        unmatched.remove(row)
        if control.name == value_of(control):
            bad.append("%s: named by its value" % describe(control, path))
        checked = row[2] if len(row) > 2 else None
        if checked is not None and control.getState().contains(pyatspi.STATE_CHECKED) != checked:
            bad.append("%s: should %sbe checked" % (describe(control, path), "" if checked else "not "))
    return bad + ["missing: %s %r" % (role_name(row[0]), row[1]) for row in unmatched]


def expect(where, collect, table):
    """Waits until the controls collect() finds (None while they are not there) read as the table;
    ends the walk with the differences when they do not."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        try:
            found = collect()
            bad = ["not shown"] if found is None else differences(found, table)
        except GLib.Error as error:  # the tree changed under the walk
            found, bad = None, [str(error)]
        if not bad:
            print("%s: %d controls as expected" % (where, len(found)))
            return
        if time.monotonic() > deadline:
            shown = "\n    ".join(describe(control, path) for control, path in found or [])
            raise Failure("%s:\n  %s\n  showing there:\n    %s" % (where, "\n  ".join(bad), shown))
        time.sleep(0.2)


def labels(node):
    return [child.name for child in children(node) if showing(child) and child.getRole() == pyatspi.ROLE_LABEL]


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    return next((app for app in children(desktop) if app is not None and app.name == APPLICATION), None)


def top_window(app, role):
    return next((window for window in children(app) if showing(window) and window.getRole() == role), None)


def wait_page(window, page):
    heading, table = page
    expect("page \"%s\"" % heading, lambda: showing_controls(window) if heading in labels(window) else None, table)


def control(node, role, name):
    return wait_for("%s %r" % (role_name(role), name),
                    lambda: next((c for c, _ in showing_controls(node) if c.getRole() == role and c.name == name), None))


def enabled(node, role, name):
    found = control(node, role, name)
    return found if found.getState().contains(pyatspi.STATE_ENABLED) else None


def press(node, role, name):
    action = wait_for("%s %r enabled" % (role_name(role), name), lambda: enabled(node, role, name)).queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Press", "Toggle", "ShowMenu"):
        if wanted in names:
            try:
                action.doAction(names.index(wanted))
            except GLib.Error as error:  # a screen reader would hang as long
                raise Failure("pressing %s %r did not return: %s" % (role_name(role), name, error))
            return
    raise Failure("%s %r offers no press action, only %s" % (role_name(role), name, names))


def check_help_menu(window):
    """The Help menu hangs below its button while it is open (the close button then ends the walk)."""
    press(window, BUTTON, "Help")
    button = control(window, BUTTON, "Help")

    def items():
        menu = next((m for m in children(button) if showing(m) and m.getRole() == pyatspi.ROLE_POPUP_MENU), None)
        if menu is None:
            return None
        return [(item, "Help/" + step(item, i)) for i, item in enumerate(children(menu)) if item.getRole() == MENU_ITEM]

    expect("the Help menu", items, HELP_MENU)


def confirm_back(app, window):
    """Back on the link page asks first: the question box must read as one, answered by its Yes."""
    press(window, BUTTON, "Back")
    question, table = CONFIRMATION
    box = wait_for("the question box", lambda: top_window(app, pyatspi.ROLE_ALERT))
    if box.name != TITLE:
        problems.append("question box named %r, not %r" % (box.name, TITLE))
    expect("the question box \"%s\"" % question,
           lambda: showing_controls(box) if question in labels(box) else None, table)
    press(box, BUTTON, "Yes")


def walk(clip, link):
    app = wait_for("the application \"%s\" on the accessibility bus" % APPLICATION, application)
    window = wait_for("the main window \"%s\"" % TITLE,
                      lambda: next((w for w in children(app) if showing(w) and w.name == TITLE), None))
    if window.getRole() != pyatspi.ROLE_FRAME:
        problems.append("main window: %s, not a frame" % describe(window, APPLICATION))

    wait_page(window, input_list_page(clip))
    press(window, BUTTON, "Next")
    wait_page(window, output_page("Video", VIDEO_FORMATS, "MP4"))
    press(window, RADIO, "Audio")
    wait_page(window, output_page("Audio", AUDIO_FORMATS, "MP3"))
    press(window, BUTTON, "Convert")
    wait_page(window, SUMMARY_PAGE)
    press(window, BUTTON, "Finish")
    wait_page(window, MODE_PAGE)
    press(window, BUTTON, "Next")
    wait_page(window, link_page([]))
    press(window, BUTTON, "Paste")
    wait_page(window, link_page([link]))
    confirm_back(app, window)
    wait_page(window, MODE_PAGE)
    check_help_menu(window)
    press(window, BUTTON, "Close")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    # A loaded machine (a sanitizer build beside other tests) may answer slower than the library's
    # 0.8 s; a press that waits on a modal box still never answers.
    Atspi.set_timeout(10000, 15000)
    try:
        walk(sys.argv[1], sys.argv[2])
    except Failure as error:
        problems.append(str(error))
    for problem in problems:
        print("FAIL: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
