"""The installer's pages as a user sees them, read and driven from outside
through the Windows API by the probe: windows, their texts and fonts, the
buttons, the side picture, and the way through each page."""
import os
import re
import shutil
import subprocess
import time

from wine_machine import (DEADLINE, LICENCE, PROGRAM_FILES, SIDE_PICTURE, SOURCE, TYPED_FOLDER,
                          ended, fail)


def read_controls():
    """The controls the tests reach by id, by name, as the script names
    them (cmake/installer-controls.txt: NAME ID what it is)."""
    controls = {}
    with open(os.path.join(SOURCE, "cmake", "installer-controls.txt")) as f:
        for line in f:
            if re.match(r"[A-Z]", line):
                name, ident = line.split()[:2]
                controls[name] = int(ident)
    return controls


CONTROLS = read_controls()


# The installer as a user clicks through it.  Each window and its controls
# are read by the probe through the Windows API (a page's texts, a box's
# state), and a button is pressed the same way; every wait has a deadline.
class Window:
    """A top-level window as the probe read it, with its controls: dicts
    of handle, id, kind (the window class), visible, enabled, checked,
    text, and for a label or a button the room its text has, the room it
    needs (each a (width, height) in pixels) and its lines' own widths."""

    def __init__(self, handle, kind, title):
        self.handle, self.kind, self.title = handle, kind, title
        self.controls = []

    def shown(self):
        return [c for c in self.controls if c["visible"]]

    def text(self):
        """Every text the user sees in it, one to a line."""
        return "\n".join(c["text"] for c in self.shown() if c["text"])

    def control(self, ident=None, label=None):
        for c in self.shown():
            if (ident is not None and c["id"] == ident) or \
                    (label is not None and c["text"].replace("&", "") == label):
                return c
        return None

    def __str__(self):
        return "%s %r: %r" % (self.kind, self.title, self.text())


def unescape(text):
    """The probe's text, with its line ends and backslashes as they were."""
    return re.sub(r"\\(.)", lambda m: "\n" if m.group(1) == "n" else m.group(1), text)


# The header's title sets a font of its own, bold (the probe measures the
# other texts in the dialog's); so does a welcome or finish page's title,
# 12 pt bold, whose id is that page's own.
HEADER_TITLE_FONT = "%d=8,700" % CONTROLS["HEADER_HEADING"]
PAGE_TITLE_FONT = "%d=12,700"


def windows_on_screen(machine, *own_fonts):
    """Every visible top-level window of the program's installers; own
    fonts as the probe takes them, ID=POINTS,WEIGHT, beside the header's."""
    status, out = machine.ask("windows", "Grade Average", HEADER_TITLE_FONT, *own_fonts)
    if status != 0:
        fail("windows_probe windows: status %d: %s" % (status, out))
    found = []
    for line in out.splitlines():
        kind, _, rest = line.partition("=")
        if kind == "window":
            handle, window_class, title = rest.split("|", 2)
            found.append(Window(handle, window_class, unescape(title).strip()))
        elif kind == "control" and found:
            handle, ident, control_class, visible, enabled, checked, room, needed, lines, text = \
                rest.split("|", 9)
            found[-1].controls.append({
                "handle": handle, "id": int(ident), "kind": control_class,
                "visible": visible == "1", "enabled": enabled == "1", "checked": int(checked),
                "text": unescape(text), "room": size(room), "needed": size(needed),
                "lines": [] if lines == "-" else [int(w) for w in lines.split(",")]})
    return found


def size(text):
    """The probe's "WxH" as (width, height); None for its "-"."""
    return None if text == "-" else tuple(int(n) for n in text.split("x"))


def cut_off(window):
    """What is wrong where a text the window shows does not fit its
    control, word-wrapped in the control's font; None where all fit."""
    for c in window.shown():
        if c["room"] is None:
            continue
        (width, height), (needed_width, needed_height) = c["room"], c["needed"]
        if needed_width > width or needed_height > height:
            return ("in %r, a text needs %dx%d pixels where its control has %dx%d, and is cut "
                    "off: %r" % (window.title, needed_width, needed_height, width, height,
                                 c["text"]))
    return None


def check_unbroken(window, control, piece):
    """The line of the control's text that holds piece is not wrapped: it
    shows whole, on one line."""
    for line, width in zip(control["text"].split("\n"), control["lines"]):
        if piece in line:
            if width > control["room"][0]:
                fail("in %r, the line %r is %d pixels wide, where its control has %d: it is "
                     "broken" % (window.title, line, width, control["room"][0]))
            return
    fail("in %r, no line holds %r: %r" % (window.title, piece, control["text"]))


def wait_for(machine, what, check, own_fonts=()):
    """The first window on screen for which check(window) is true."""
    end = time.monotonic() + DEADLINE
    seen = []
    while time.monotonic() < end:
        seen = windows_on_screen(machine, *own_fonts)
        for window in seen:
            if check(window):
                return window
        time.sleep(0.2)
    fail("%s did not come within %d s; on screen: %s" % (what, DEADLINE,
                                                        [str(w) for w in seen]))


def page(machine, heading, *body):
    """The installer's or uninstaller's window once it shows a page with
    this heading and, of the page's body, each of these (a control's id,
    or its text), every text on it whole: a page has its heading before
    it shows its body."""
    def shows(w):
        return all(w.control(ident=b) if isinstance(b, int) else
                   any(c["text"] == b for c in w.shown()) for b in (heading,) + body)
    window = wait_for(machine, "the page " + repr(heading), shows)
    title = next(c for c in window.shown() if c["text"] == heading)
    own_fonts = ()
    if title["id"] != CONTROLS["HEADER_HEADING"]:
        # A welcome or finish page: read again, its title in its font.
        own_fonts = (PAGE_TITLE_FONT % title["id"],)
        window = wait_for(machine, "the page " + repr(heading), shows, own_fonts)
    if cut_off(window):
        # Once more, a moment on, should the page have been caught while
        # it laid itself out.
        time.sleep(1)
        window = wait_for(machine, "the page " + repr(heading), shows, own_fonts)
        if cut_off(window):
            fail(cut_off(window))
    return window


def message_box(machine, button, not_this=None):
    """A message box with this button (a window of its own beside the
    installer's), every text in it whole; not_this, one that was on
    screen before."""
    box = wait_for(machine, "a message box with %s" % button,
                   lambda w: w.handle != not_this and w.control(label=button) is not None
                   and w.control(label="Next >") is None and w.control(label="Show details") is None
                   and w.control(label="I Agree") is None)
    if cut_off(box):
        fail(cut_off(box))
    return box


def press(machine, window, label):
    """Presses a button of this window once it is there and enabled: a
    page enables its buttons a moment after it shows (Close, once an
    uninstall is complete)."""
    def ready(w):
        button = w.control(label=label)
        return w.handle == window.handle and button is not None and button["enabled"]
    if not ready(window):
        window = wait_for(machine, "the button %s of %r, enabled" % (label, window.title), ready)
    status, out = machine.ask("click", window.control(label=label)["handle"])
    if status != 0:
        fail("windows_probe click: status %d: %s" % (status, out))


def type_folder(machine, window, folder=TYPED_FOLDER):
    """A folder typed into the folder page's edit; the page once it shows
    it."""
    status, out = machine.ask("settext", window.control(ident=CONTROLS["FOLDER_FIELD"])["handle"], folder)
    if status != 0:
        fail("windows_probe settext: status %d: %s" % (status, out))
    return wait_for(machine, "the typed folder",
                    lambda w: (w.control(ident=CONTROLS["FOLDER_FIELD"]) or {}).get("text") == folder)


class Started:
    """A Windows program started as a double-click starts it, left to run
    while the test clicks through its windows."""

    def __init__(self, machine, *command):
        self.command = command
        self.process = subprocess.Popen([shutil.which("wine"), *command], env=machine.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def ended(self, expect):
        status = ended(self.process, self.command[0])
        if status != expect:
            fail("%s: exit code %d, not %d" % (self.command[0], status, expect))


def title_of(installer, kind):
    return "Grade Average %s (%s-bit) %s" % (installer.version, installer.bits, kind)


def check_frame(window, installer, kind):
    """The title bar and the footer name the product, its version and its
    architecture, and nothing names the tool that built it."""
    if window.title != title_of(installer, kind):
        fail("the title is %r, not %r" % (window.title, title_of(installer, kind)))
    footer = window.control(ident=CONTROLS["FOOTER"])
    if footer is not None and footer["text"].strip() != "Grade Average %s (%s-bit)" % (
            installer.version, installer.bits):
        fail("the footer reads %r" % footer["text"])
    if any("nullsoft" in c["text"].lower() for c in window.controls):
        fail("a text names the tool that built the installer: %s" % window)


def expect_text(window, *pieces):
    text = window.text()
    for piece in pieces:
        if piece not in text:
            fail("%r is not on the page: %s" % (piece, window))


def licence_paragraphs():
    """LICENSE's paragraphs, each as one line."""
    with open(LICENCE, encoding="utf-8") as f:
        return [" ".join(p.split("\n")) for p in f.read().strip().split("\n\n")]


def welcome_heading(installer):
    return "Grade Average %s for %s-bit Windows" % (installer.version, installer.bits)


def side_picture_shown(machine):
    """Whether the picture the welcome page loaded, from the installer's
    plug-ins folder in %TEMP%, is the project's own."""
    with open(SIDE_PICTURE, "rb") as f:
        ours = f.read()
    for name in machine.in_temp():
        path = os.path.join(machine.temp(), name, "modern-wizard.bmp")
        if os.path.isfile(path):
            with open(path, "rb") as f:
                return f.read() == ours
    return False


def side_picture_size():
    """The side picture's own width and height, from its BMP header."""
    with open(SIDE_PICTURE, "rb") as f:
        header = f.read(26)
    return int.from_bytes(header[18:22], "little"), abs(int.from_bytes(header[22:26], "little",
                                                                       signed=True))


def check_side_picture(machine, window):
    """The welcome or finish page's side picture is shown in its own
    proportions, and not enlarged (which blurs it): its control, which the
    page sizes to the picture, has the picture's shape, and no more pixels
    than it has."""
    pictures = []
    for c in window.shown():
        if c["kind"] == "Static" and not c["text"]:
            status, out = machine.ask("picture", c["handle"])
            if status == 0 and out.strip() != "picture=none":
                pictures.append(size(out.strip().split("=", 1)[1]))
    if len(pictures) != 1:
        fail("%d side pictures on %r, not one: %s" % (len(pictures), window.title, pictures))
    (width, height), (own_width, own_height) = pictures[0], side_picture_size()
    # The page rounds each side to a whole pixel.
    if abs(width * own_height - height * own_width) > own_width + own_height:
        fail("the side picture is shown %dx%d, out of its own proportions (%dx%d)"
             % (width, height, own_width, own_height))
    if height > own_height:
        fail("the side picture is shown %dx%d, enlarged from %dx%d: blurred"
             % (width, height, own_width, own_height))
    print("the side picture shown %dx%d, in its proportions (%dx%d)" % (width, height, own_width,
                                                                         own_height))


def through_welcome(machine, installer):
    window = page(machine, welcome_heading(installer), CONTROLS["PAGE_TEXT"])
    check_frame(window, installer, "Setup")
    expect_text(window, "This installs Grade Average %s (%s-bit)" % (installer.version,
                                                                     installer.bits))
    if not side_picture_shown(machine):
        fail("the welcome page's side picture is not src/icon/installer-side.bmp")
    check_side_picture(machine, window)
    press(machine, window, "Next >")


def through_licence(machine, installer):
    window = page(machine, "Licence", CONTROLS["LICENCE_TEXT"])
    check_frame(window, installer, "Setup")
    box = window.control(ident=CONTROLS["LICENCE_TEXT"])
    if box is None or box["text"].strip().split("\n\n") != licence_paragraphs():
        fail("the licence box does not hold LICENSE's paragraphs, one line each: %r"
             % (box and box["text"]))
    # The page's own words spell it as the project does; LICENSE's own
    # title, in the box, is the licence's.
    words = "\n".join(c["text"] for c in window.shown() if c["id"] != CONTROLS["LICENCE_TEXT"])
    if re.search(r"licens", words, re.IGNORECASE):
        fail("the licence page spells it \"license\": %r" % words)
    press(machine, window, "I Agree")


def through_mode(machine, installer):
    window = page(machine, "Who is it for?", "Only for me")
    check_frame(window, installer, "Setup")
    subtitle = window.control(ident=CONTROLS["HEADER_SUBHEADING"])["text"]
    if any(subtitle in c["text"] for c in window.shown() if c["id"] != CONTROLS["HEADER_SUBHEADING"]):
        fail("the page says its subtitle again: %s" % window)
    # Each choice, and below it its own folder, whole on one line.
    shown = window.shown()
    for label, folder in (("For anyone who uses this computer (administrator rights)",
                           PROGRAM_FILES[installer.bits]),
                          ("Only for me", machine.user_folder())):
        choice = window.control(label=label)
        below = [c for c in shown if c["text"] == folder]
        if choice is None or not below or shown.index(below[0]) < shown.index(choice):
            fail("the choice %r has not its folder %s below it: %s" % (label, folder, window))
        check_unbroken(window, below[0], folder)
    # Each on its own band of the page, from the top down, none over the
    # next (the choices are MultiUser.nsh's, the folders the script's).
    bands = [window.control(label="For anyone who uses this computer (administrator rights)"),
             next(c for c in shown if c["text"] == PROGRAM_FILES[installer.bits]),
             window.control(label="Only for me"),
             next(c for c in shown if c["text"] == machine.user_folder())]
    places = []
    for c in bands:
        status, out = machine.ask("place", c["handle"])
        if status != 0:
            fail("windows_probe place: status %d: %s" % (status, out))
        places.append((c["text"], [int(n) for n in out.strip().split("=", 1)[1].split(",")]))
    for (upper, (_, _, _, bottom)), (lower, (_, top, _, _)) in zip(places, places[1:]):
        if top < bottom:
            fail("on the who-for page, %r overlaps %r by %d pixels" % (lower, upper, bottom - top))
    everyone = window.control(label="For anyone who uses this computer (administrator rights)")
    if everyone["checked"] != 1:
        fail("\"for anyone\" is not the choice made for an administrator: %s" % window)
    press(machine, window, "Next >")


def at_folder(machine, installer, folder):
    window = page(machine, "Choose Install Location", CONTROLS["FOLDER_FIELD"])
    check_frame(window, installer, "Setup")
    if window.control(ident=CONTROLS["FOLDER_FIELD"])["text"] != folder:
        fail("the folder page offers %r, not %r" % (window.control(ident=CONTROLS["FOLDER_FIELD"])["text"], folder))
    return window


def cancelled(machine, window):
    press(machine, window, "Cancel")
    box = message_box(machine, "Yes")
    expect_text(box, "Are you sure you want to quit Grade Average")
    press(machine, box, "Yes")


def refused(machine, box_title, folder):
    """The box that says the program is open, naming it and its folder
    each whole on a line of its own: Retry brings it back while it is
    open, and Cancel gives up."""
    box = message_box(machine, "Retry")
    if box.title != box_title:
        fail("the box's title is %r, not %r" % (box.title, box_title))
    expect_text(box, "\n\ngrade-average.exe, in\n%s\n\n" % folder)
    text = next(c for c in box.shown() if folder in c["text"])
    check_unbroken(box, text, "grade-average.exe")
    check_unbroken(box, text, folder)
    press(machine, box, "Retry")
    box = message_box(machine, "Retry", not_this=box.handle)
    print("Retry, with the program still open: asked again")
    press(machine, box, "Cancel")


def ends_plainly(machine, heading, body, button, *pieces):
    """The last page after a refusal: under its heading, in plain view,
    what happened, with the button that closes it enabled and no other;
    body, what the page shows besides (see page)."""
    def offered(w):
        """The frame's buttons enabled: Next (Finish, Close), Cancel, Back."""
        return [c["text"].replace("&", "") for c in w.shown()
                if c["id"] in (1, 2, 3) and c["enabled"]]
    page(machine, heading, body)
    # The page enables its buttons a moment after it shows.
    window = wait_for(machine, "the page %r with %s alone to press" % (heading, button),
                      lambda w: any(c["text"] == heading for c in w.shown())
                      and offered(w) == [button])
    expect_text(window, *pieces)
    if any(c["kind"] == "msctls_progress32" for c in window.shown()):
        fail("the last page shows a progress bar for what did not happen: %s" % window)
    if window.control(label="Show the README") is not None:
        fail("the last page offers the README of what was not installed: %s" % window)
    press(machine, window, button)
