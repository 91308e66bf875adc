#!/usr/bin/env python3
"""The Windows installer under Wine, in every state a user's machine is in.

Each scenario is one CTest test; all of them share one Wine prefix per
build (made by the scenario "prefix"), and each starts by clearing from it
whatever an earlier one left, then checks that nothing is there.

  install_uninstall         installed silently, and again over itself:
                            the program, its shortcut, its entry (every
                            value typed as Windows documents it, in the
                            installer's own registry view); uninstalled as
                            the installed-programs list does it; after a
                            restart nothing is left, in %TEMP% neither
  upgrade                   an older version, then this one: one copy
  upgrade_while_running     the older program open: the installer stops
                            with exit code 2 and the older copy is whole,
                            and makes no folder given with /D=;
                            once it is closed, the upgrade goes through
  uninstall_while_running   the same for the uninstaller (waited for with
                            _?=, and run plainly, after which a restart
                            leaves nothing in %TEMP%)
  chosen_folder             the older version in a folder of the user's:
                            the upgrade goes there, and nothing to Program
                            Files
  installed_again_before_the_restart
                            uninstalled in place, installed again into
                            the same folder, then a restart: the copy and
                            its uninstaller are whole
  folder_that_cannot_be_made
                            /D= on a drive that does not exist, or below a
                            file: exit code 3, nothing installed
  copy_that_cannot_be_removed
                            the copy installed before has an uninstaller
                            that fails: exit code 6, that copy whole
  disk_full                 an upgrade onto a small drive (a tmpfs in the
                            test's own mount namespace) that fills up
                            while the program is written, then while the
                            uninstaller is: exit code 7, the copy before
                            whole, nothing left; with room, it goes through
  copied_uninstaller        the uninstaller copied with the folder, run
                            there plainly or with _?= naming another
                            folder: exit code 8, nothing changed
  occupied_folder           a folder holding a file or folder of the
                            user's, the Windows folder, a drive's top,
                            Program Files itself: exit code 3, nothing
                            touched; a file of the user's in a copy's own
                            folder stays through an upgrade and uninstall
  bad_command_lines         /D= not last, /D= twice, /CurrentUser with
                            /AllUsers (the uninstaller too): exit code 3,
                            nothing changed
  winget                    the winget manifests made from both installers:
                            the rules of winget's schema 1.6.0, the real
                            hashes and addresses; each entry's switch line
                            as winget composes it, in both scopes: the
                            folder, the entry's values as the manifest's
                            AppsAndFeaturesEntries give them, uninstalled
                            by its QuietUninstallString; the return codes
                            the manifest expects, what each responds, and
                            2 and 3 from the winget line itself
  on_32_bit_windows         the 64-bit installer on 32-bit Windows (a
                            prefix of its own, for the shared one is
                            64-bit): exit code 5, nothing installed
  per_user                  /CurrentUser: the user's Programs folder, HKCU
                            and the user's Start menu; the next install
                            stays there; uninstalled, nothing in HKCU or
                            HKLM, in either view
  both_architectures        the win64 and win32 installers one after the
                            other, in both orders: one copy each time
  older_over_newer          this version, then an older one: one copy, the
                            older
  signed                    the installer of a build given a certificate:
                            the installer, the program and the uninstaller
                            each carry a signature that verifies against
                            it; the program's version block and icon are
                            whole; it installs and uninstalls

and, on a virtual display, page by page as a user clicks through them (the
windows read and driven from outside through the Windows API, by the
probe; on every page and in every box, each text fits its control):

  pages_install_uninstall   welcome (the project's side picture), licence,
                            for whom (each choice's folder whole below
                            it), folder, finish (the folder whole on its
                            line; the README handed to the desktop); then
                            the uninstaller's pages
  pages_cancelled           Cancel on every page of the installer, and on
                            the uninstaller's: exit code 1, nothing left,
                            after a restart neither, and no folder typed
                            on the folder page made
  pages_disk_full           a folder on no drive, one of the user's, and
                            one on a drive without room: Install says
                            why, and the page stays; the disk full while
                            the uninstaller is written: the box names it,
                            Retry asks again, Cancel ends on a page that
                            says so and that
                            the copy before is still installed: exit code
                            7, that copy whole, nothing left
  pages_refused             the program open: the page naming the copy
                            installed, then Retry and Cancel at the box
                            that says so, in the installer and in the
                            uninstaller, each ending on a page that says
                            why, with Finish or Close alone: exit code 2,
                            the copy whole, nothing else left, after a
                            restart neither

Wine reports every user as an administrator, so the install just for the
user is tested with /CurrentUser.  Every step has a deadline; the prefix's
wineserver and every process the test started end before it returns.

Usage: windows_installer_test.py SCENARIO --prefix DIR [--installer EXE
  --bits 64|32 --probe PROBE --version V [--older EXE --older-version V]
  [--other EXE] [--signed EXE --certificate PEM] [--winget DIR --release-url URL]]
       windows_installer_test.py --list [--bits 64|32]
         the scenarios that a build of those bits runs, one a line
"""
import argparse
import hashlib
import os
import re
import pwd
import select
import shutil
import subprocess
import sys
import time

from test_processes import adopt_orphans, descendants, end_descendants, reap_orphans
from virtual_display import start_display, stop_display

DEADLINE = 120
REPORT = "Enter grade 1: Enter grade 2: Enter grade 3: The average grade is: 84.00 B\n"
ENTRY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\grade-average"
VENDOR = r"Software\The grade-average authors"
PUBLISHER = "The grade-average authors"
PROGRAM_FILES = {"64": r"C:\Program Files\Grade Average",
                 "32": r"C:\Program Files (x86)\Grade Average"}
USER_FOLDER = r"C:\users\%s\AppData\Local\Programs\Grade Average"
CHOSEN_FOLDER = r"C:\Grades of my own\Grade Average"
# The folders that scenarios make of the user's, or that a faulty
# installer could make of a command line; each scenario starts without them.
SCRATCH_FOLDERS = (r"C:\Mine", r"C:\Backup", r"C:\Elsewhere", r"C:\NotLast",
                   r"C:\NotLast CurrentUser", r"C:\DA", r"C:\DA D=C")
# A folder on the small drive that the disk-full scenarios make.
SMALL_DRIVE_FOLDER = r"E:\Grade Average"
# A folder a user types on the folder page, and the folder above it,
# which an install into it would make too.
TYPED_FOLDER_ABOVE = r"C:\Tools"
TYPED_FOLDER = TYPED_FOLDER_ABOVE + r"\Grade Average"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
LICENCE = os.path.join(SOURCE, "LICENSE")
SIDE_PICTURE = os.path.join(SOURCE, "src", "icon", "installer-side.bmp")


# What Wine runs for the prefix itself, as long as its wineserver does.
SERVICES = {"wineserver", "wineserver64", "wineserver32", "services.exe", "winedevice.exe",
            "explorer.exe", "plugplay.exe", "svchost.exe", "rpcss.exe"}


def command_of(pid):
    """A running process's command line, as a list; [] for one that has
    ended (or is a zombie)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def fail(what):
    print("windows_installer_test: " + what, file=sys.stderr)
    sys.exit(1)


class Machine:
    """A Wine prefix, seen as a user's Windows machine."""

    def __init__(self, prefix, probe, display=None):
        self.prefix = os.path.abspath(prefix)
        self.probe = probe
        # WINEDLLOVERRIDES and WINEDEBUG come from CTest, as for every
        # test of a Windows build.
        self.env = dict(os.environ, WINEPREFIX=self.prefix)
        # Windows only on a display of the test's own, where there is one.
        self.env.pop("DISPLAY", None)
        if display:
            self.env["DISPLAY"] = display
        self.user = pwd.getpwuid(os.getuid()).pw_name
        self.kept = set()  # the processes of a program the test holds open
        self.serving = None  # the probe, once it serves (see ask)
        self.drives = {"C": os.path.join(self.prefix, "drive_c")}  # and a SmallDrive's

    def wine(self, *arguments, stdin=b""):
        """Runs a Windows command and waits for it; (exit code, output).
        The output goes through a file, not a pipe: a program that Wine
        starts on the way (explorer.exe for a message box) inherits it and
        would hold a pipe open long after the command has ended.
        Now and then Wine cannot start a command at all: its start.exe
        reports "ShellExecuteEx failed: Internal error" (seen once, for the
        probe, between two installers in the pages tests).  The command
        never ran, so it is run again, twice at most; one that cannot start
        for good (a file not found, say) fails all three times."""
        for attempt in range(3):
            with open(self.prefix + ".output", "w+b") as output:
                try:
                    run = subprocess.run([shutil.which("wine"), *arguments], env=self.env,
                                         input=stdin, stdout=output, stderr=subprocess.DEVNULL,
                                         timeout=DEADLINE)
                except subprocess.TimeoutExpired:
                    fail("wine %s did not end within %d s" % (" ".join(arguments), DEADLINE))
                output.seek(0)
                text = output.read().decode(errors="replace").replace("\r\n", "\n")
            os.remove(self.prefix + ".output")
            if run.returncode == 0 or "ShellExecuteEx failed" not in text:
                break
            print("wine could not start %s (attempt %d): %s" % (arguments[0], attempt + 1,
                                                                text.strip()), file=sys.stderr)
            time.sleep(1)
        return run.returncode, text

    def ask(self, *arguments):
        """Runs a probe command; (exit code, output).  One probe serves
        every command of the test (windows_probe serve), for Wine takes a
        third of a second to start a process, and the pages tests ask
        some hundred times."""
        if self.serving is None or self.serving.poll() is not None:
            self.serving = subprocess.Popen([shutil.which("wine"), self.probe, "serve"],
                                            env=self.env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            self.serving.stdin.write(("\t".join(arguments) + "\n").encode())
            self.serving.stdin.flush()
        except BrokenPipeError:
            fail("the probe ended before %s" % " ".join(arguments))
        answer = b""
        end = time.monotonic() + DEADLINE
        while not re.search(rb"(^|\n)done=-?\d+\r?\n$", answer):
            if not select.select([self.serving.stdout], [], [], max(0, end - time.monotonic()))[0]:
                fail("the probe did not answer %s within %d s" % (" ".join(arguments), DEADLINE))
            chunk = os.read(self.serving.stdout.fileno(), 65536)
            if not chunk:
                fail("the probe ended while it ran %s" % " ".join(arguments))
            answer += chunk
        text = answer.decode(errors="replace").replace("\r\n", "\n")
        out, _, status = text[:-1].rpartition("done=")
        return int(status), out

    def stop_serving(self):
        """The probe told to end, and waited for."""
        if self.serving is not None:
            self.serving.stdin.close()
            try:
                self.serving.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                fail("the probe did not end within %d s" % DEADLINE)
            self.serving.stdout.close()
            self.serving = None

    def start(self):
        """Starts the prefix's wineserver and services once, with nothing
        of theirs on the test's pipes: each Windows command then takes a
        fraction of a second instead of a server's start and linger."""
        subprocess.run([shutil.which("wineserver"), "-p"], env=self.env, timeout=DEADLINE,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([shutil.which("wine"), "cmd", "/c", "exit"], env=self.env,
                       timeout=DEADLINE, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def settle(self, at_once=False):
        """Waits until no Windows program of the prefix runs but its
        services (an uninstaller started plainly runs on from a copy of
        itself after its first process has ended).  At once: a second at
        most, the time a process that has ended takes to be gone."""
        deadline = 1 if at_once else DEADLINE
        end = time.monotonic() + deadline
        while True:
            reap_orphans()
            # The probe that serves the test (this machine's, or another's)
            # runs on: start.exe, which started it, and the probe itself.
            running = [c for c in map(command_of, set(descendants()) - self.kept)
                       if c and os.path.basename(c[0].replace("\\", "/")).lower() not in SERVICES
                       and not any(w.lower().endswith("windows_probe.exe") for w in c)]
            if not running:
                return
            if time.monotonic() > end:
                fail("still running after %d s: %s" % (deadline, running))
            time.sleep(0.1)

    def end(self):
        if self.serving is not None and self.serving.poll() is None:
            self.stop_serving()
        subprocess.run([shutil.which("wineserver"), "-k"], env=self.env, timeout=DEADLINE,
                       stderr=subprocess.DEVNULL)
        reap_orphans()

    def restart(self):
        status, _ = self.wine("wineboot", "-r")
        self.settle()
        if status != 0:
            fail("wineboot -r: status %d" % status)

    def unix(self, windows_path):
        """A Windows path on one of the machine's drives, as a path on this
        machine."""
        return os.path.join(self.drives[windows_path[0].upper()], *windows_path[3:].split("\\"))

    def user_folder(self):
        return USER_FOLDER % self.user

    def keys(self):
        """Where the program's entry and the vendor key are, in either
        root and view, read through the registry API by the probe (one
        process, where reg.exe would take one per key and view):
        {"HKLM/64|KEY": {name: (type, data)}, ...}."""
        status, out = self.ask("keys", ENTRY, VENDOR)
        if status != 0:
            fail("windows_probe keys: status %d: %s" % (status, out))
        found = {}
        for line in out.splitlines():
            kind, _, rest = line.partition("=")
            if kind == "key":
                found[rest] = {}
            elif kind == "value":
                place, key, name, kind, data = rest.split("|", 4)
                found[place + "|" + key][name] = (kind, data)
        return found

    def entries(self):
        """Every installed-programs entry of the program, as
        {"HKLM/64": {name: (type, data)}, ...} (HKCU, which has one
        view, as "HKCU/64")."""
        return {place.split("|")[0]: values for place, values in self.keys().items()
                if place.endswith("|" + ENTRY)}

    def files_named(self, names):
        """Every file or folder on the machine's drives with one of these
        names (in lower case), as Windows paths."""
        found = []
        for letter, drive in self.drives.items():
            for folder, folders, files in os.walk(drive):
                for name in folders + files:
                    if name.lower() in names:
                        found.append(letter + ":\\" + os.path.relpath(os.path.join(folder, name),
                                                                   drive).replace("/", "\\"))
        return sorted(found)

    def programs(self):
        return [p for p in self.files_named({"grade-average.exe"})]

    def shortcuts(self):
        return self.files_named({"grade average.lnk"})

    def temp(self):
        """The user's %TEMP%, as a path on this machine."""
        return self.unix(r"C:\users\%s\Temp" % self.user)

    def in_temp(self):
        """Everything in the user's %TEMP%."""
        return sorted(os.listdir(self.temp())) if os.path.isdir(self.temp()) else []

    def left_in_temp(self):
        return [n for n in self.in_temp() if n.lower().startswith("~nsu")]

    def left(self):
        """Whatever of the program is on the machine."""
        left = self.files_named({"grade-average.exe", "grade average", "uninstall.exe",
                                 "grade average.lnk"})
        keys = self.keys()
        left += sorted(place.split("|")[0] for place in keys if place.endswith("|" + ENTRY))
        left += sorted({place.split("/")[0] + "\\" + VENDOR
                        for place in keys if place.endswith("|" + VENDOR)})
        return left + self.left_in_temp()

    def clear(self):
        """Removes whatever an earlier scenario left, and checks it is gone."""
        status, out = self.ask("delete", ENTRY, VENDOR)
        if status != 0:
            fail("windows_probe delete: status %d: %s" % (status, out))
        for path in self.left():
            if path.startswith("C:\\"):
                shutil.rmtree(self.unix(path), ignore_errors=True)
                if os.path.exists(self.unix(path)):
                    os.remove(self.unix(path))
        # The folder above a chosen one, which /D= made and the uninstall
        # rightly leaves.
        shutil.rmtree(self.unix(CHOSEN_FOLDER.rsplit("\\", 1)[0]), ignore_errors=True)
        shutil.rmtree(self.unix(TYPED_FOLDER_ABOVE), ignore_errors=True)
        for folder in SCRATCH_FOLDERS:
            shutil.rmtree(self.unix(folder), ignore_errors=True)
        for name in self.left_in_temp():
            shutil.rmtree(self.unix(r"C:\users\%s\Temp\%s" % (self.user, name)))
        if self.left():
            fail("the prefix could not be cleared: %s" % self.left())
        print("the prefix holds nothing of the program")


class SmallDrive:
    """A drive E: that holds `pages` pages of 4 KiB and no more: a tmpfs
    mounted in the test's own mount namespace (see main), which its
    wineserver runs in too, given to Wine as a symlink in dosdevices."""

    def __init__(self, machine, pages):
        self.machine = machine
        self.path = machine.prefix + "-drive-e"
        self.link = os.path.join(machine.prefix, "dosdevices", "e:")
        os.makedirs(self.path, exist_ok=True)
        mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % (pages * PAGE),
                                "grade-average-drive-e", self.path],
                               capture_output=True, timeout=DEADLINE)
        if mount.returncode != 0:
            fail("a drive of %d KiB could not be mounted: %s" % (pages * PAGE // 1024,
                                                                 mount.stderr.decode().strip()))
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(self.path, self.link)
        machine.drives["E"] = self.path
        print("drive E: holds %d KiB" % (pages * PAGE // 1024))

    def holds(self):
        """Everything on the drive, as paths within it."""
        return sorted(os.path.relpath(os.path.join(folder, name), self.path)
                      for folder, folders, files in os.walk(self.path) for name in folders + files)

    def resize(self, pages):
        """The drive made to hold `pages` pages, whatever it holds now."""
        resized = subprocess.run(["mount", "-o", "remount,size=%d" % (pages * PAGE), self.path],
                                 capture_output=True, timeout=DEADLINE)
        if resized.returncode != 0:
            fail("drive E: could not be made %d KiB: %s" % (pages * PAGE // 1024,
                                                            resized.stderr.decode().strip()))
        print("drive E: holds %d KiB" % (pages * PAGE // 1024))

    def remove(self):
        self.machine.settle()
        os.remove(self.link)
        del self.machine.drives["E"]
        subprocess.run(["umount", self.path], check=True, timeout=DEADLINE)
        os.rmdir(self.path)


PAGE = 4096


def sizes_of_copy(machine, folder):
    """The installed copy's files in `folder`, by name, with their sizes."""
    return {name: os.path.getsize(machine.unix(folder + "\\" + name))
            for name in ("grade-average.exe", "README.txt", "LICENSE.txt", "Uninstall.exe")}


def set_temp(machine, folder):
    """The user's folder for temporary files (TEMP and TMP) for the
    programs started from now on; None: the standard one again."""
    folder = folder or r"C:\users\%s\Temp" % machine.user  # as the prefix has it (Machine.temp)
    for name in ("TEMP", "TMP"):
        status, out = machine.wine("reg", "add", r"HKCU\Environment", "/v", name, "/t", "REG_SZ",
                                   "/d", folder, "/f")
        if status != 0:
            fail("reg add %s: status %d: %s" % (name, status, out))


def pages(size):
    return (size + PAGE - 1) // PAGE


def folder_words(switch, folder):
    """/D= or _?= with a folder, as separate words: Wine quotes a word that
    holds a space, and NSIS reads these only unquoted."""
    return (switch + folder).split(" ")


class Installer:
    def __init__(self, path, bits, version):
        self.path, self.bits, self.version = path, bits, version


def install(machine, installer, *switches, expect=0):
    status, _ = machine.wine(installer.path, "/S", *switches)
    machine.settle()
    if status != expect:
        fail("%s /S %s: exit code %d, not %d" % (os.path.basename(installer.path),
                                                 " ".join(switches), status, expect))


def uninstall_in_place(machine, folder, *switches, expect=0):
    """The uninstaller as a script runs it: in place, waited for."""
    status, _ = machine.wine(folder + r"\Uninstall.exe", "/S", *switches,
                             *folder_words("_?=", folder))
    machine.settle()
    if status != expect:
        fail("Uninstall.exe /S %s _?=%s: exit code %d, not %d" % (" ".join(switches), folder,
                                                                status, expect))


def uninstall_from_list(machine, entry, expect=0):
    """The uninstaller as winget and scripts run it, from the entry's
    QuietUninstallString, and waited for as winget waits: for that process
    alone, whose exit code must be the uninstall's."""
    command = entry["QuietUninstallString"][1]
    program, _, switches = command[1:].partition('"')
    status, _ = machine.wine(program, *switches.split())
    if status != expect:
        fail("%s: exit code %d, not %d" % (command, status, expect))
    # Done when its process is: nothing of it runs on.
    machine.settle(at_once=True)


def file_version(machine, probe, program):
    status, out = machine.ask("version", program)
    for line in out.splitlines():
        if line.startswith("fixed.FileVersion="):
            return line.split("=", 1)[1].rsplit(".0", 1)[0]
    fail("no file version in %s (status %d): %s" % (program, status, out))


def check_one_copy(machine, probe, installer, folder, root="HKLM", version=None):
    """One program, in `folder`, of `version`; one shortcut to it; one
    entry, in the installer's own registry view, typed as Windows documents
    it.  Returns the entry."""
    version = version or installer.version
    program = folder + "\\grade-average.exe"
    if machine.programs() != [program]:
        fail("programs on the machine: %s, not %s" % (machine.programs(), program))
    found = file_version(machine, probe, program)
    if found != version:
        fail("%s is version %s, not %s" % (program, found, version))

    links = machine.shortcuts()
    if len(links) != 1:
        fail("%d Start-menu shortcuts \"Grade Average\": %s" % (len(links), links))
    menu = {"HKLM": r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs",
            "HKCU": r"C:\users\%s\AppData\Roaming\Microsoft\Windows\Start Menu\Programs"
                    % machine.user}[root]
    if not links[0].startswith(menu + "\\"):
        fail("the shortcut %s is not in %s" % (links[0], menu))
    status, out = machine.ask("shortcut", links[0])
    if status != 0 or out.strip().lower() != "target=" + program.lower():
        fail("the shortcut starts %r (status %d), not %s" % (out.strip(), status, program))

    entries = machine.entries()
    where = root + "/" + (installer.bits if root == "HKLM" else "64")
    if list(entries) != [where]:
        fail("installed-programs entries in %s, not in %s alone" % (sorted(entries), where))
    entry = entries[where]
    size = os.path.getsize(machine.unix(program)) // 1024
    wanted = {
        "DisplayName": ("REG_SZ", "Grade Average"),
        "DisplayVersion": ("REG_SZ", version),
        "Publisher": ("REG_SZ", PUBLISHER),
        "DisplayIcon": ("REG_SZ", program),
        "InstallLocation": ("REG_SZ", folder),
        "UninstallString": ("REG_SZ", '"%s\\Uninstall.exe"' % folder),
        "QuietUninstallString": ("REG_SZ", '"%s\\Uninstall.exe" /S _?=%s' % (folder, folder)),
        "Readme": ("REG_SZ", folder + "\\README.txt"),
        "Comments": ("REG_SZ", "Averages three grades and prints the letter grade"),
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
    }
    wrong = {k: entry.get(k) for k, v in wanted.items() if entry.get(k) != v}
    kind, estimated = entry.get("EstimatedSize", (None, "0x0"))
    if kind != "REG_DWORD" or not size <= int(estimated, 16) <= 2 * size + 1024:
        wrong["EstimatedSize"] = entry.get("EstimatedSize")
    if wrong:
        fail("the entry's values %s, where Windows documents %s" %
             (wrong, {k: wanted.get(k, ("REG_DWORD", "KiB, about %d" % size)) for k in wrong}))

    status, out = machine.wine(program, stdin=b"90 85 77\n")
    if not out.startswith(REPORT):
        fail("the installed program said %r (status %d)" % (out, status))
    print("one copy: %s %s, its shortcut, its entry in %s" % (program, version, where))
    return entry


def check_nothing_left(machine, after_restart_too=True):
    # What waits for the restart: an uninstaller run in place, with its
    # folder, and the copy in %TEMP% of one started plainly.
    at_restart = set(machine.left_in_temp())
    left = [p for p in machine.left() if p not in at_restart
            and not p.lower().endswith("uninstall.exe")
            and not p.lower().endswith("\\grade average")]
    if left:
        fail("uninstalled, this is left: %s" % left)
    if after_restart_too:
        machine.restart()
        if machine.left():
            fail("uninstalled and restarted, this is left: %s" % machine.left())
    print("nothing is left" + (", after a restart either" if after_restart_too else ""))


class Running:
    """The installed program, started and waiting at its first prompt."""

    def __init__(self, machine, program):
        self.machine = machine
        before = set(descendants())
        self.process = subprocess.Popen([shutil.which("wine"), program], env=machine.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)
        prompt = b"Enter grade 1: "
        seen = b""
        os.set_blocking(self.process.stdout.fileno(), False)
        end = time.monotonic() + DEADLINE
        while prompt not in seen and time.monotonic() < end:
            seen += self.process.stdout.read() or b""
            time.sleep(0.05)
        if prompt not in seen:
            fail("%s did not prompt within %d s: %r" % (program, DEADLINE, seen))
        self.pids = set(descendants()) - before
        machine.kept |= self.pids
        print("%s is open, at its first prompt" % program)

    def close(self):
        self.process.stdin.write(b"90 85 77\n")
        self.process.stdin.close()
        try:
            self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            fail("the open program did not end within %d s" % DEADLINE)
        self.process.stdout.close()
        self.machine.kept -= self.pids
        self.machine.settle()


def one_over_another(machine, probe, first, second, first_folder, second_folder):
    """`first` installed, then `second` over it: one copy each time, and
    once uninstalled as the installed-programs list does it, nothing left."""
    install(machine, first)
    check_one_copy(machine, probe, first, first_folder)
    install(machine, second)
    entry = check_one_copy(machine, probe, second, second_folder)
    uninstall_from_list(machine, entry)


def scenario_install_uninstall(machine, probe, new, **_):
    folder = PROGRAM_FILES[new.bits]
    one_over_another(machine, probe, new, new, folder, folder)
    check_nothing_left(machine)


def scenario_upgrade(machine, probe, new, older, **_):
    folder = PROGRAM_FILES[new.bits]
    one_over_another(machine, probe, older, new, folder, folder)
    check_nothing_left(machine)


def scenario_upgrade_while_running(machine, probe, new, older, **_):
    folder = PROGRAM_FILES[new.bits]
    install(machine, older)
    running = Running(machine, folder + r"\grade-average.exe")
    install(machine, new, expect=2)
    print("the installer stopped with exit code 2 while the program was open")
    # A folder of its own choosing is not made either.
    install(machine, new, *folder_words("/D=", TYPED_FOLDER), expect=2)
    if os.path.exists(machine.unix(TYPED_FOLDER_ABOVE)):
        fail("the refused install made %s" % TYPED_FOLDER)
    print("with /D=%s too, and that folder was not made" % TYPED_FOLDER)
    running.close()
    check_one_copy(machine, probe, older, folder)
    if not os.path.isfile(machine.unix(folder + r"\Uninstall.exe")):
        fail("the older copy's uninstaller is gone")
    install(machine, new)
    entry = check_one_copy(machine, probe, new, folder)
    uninstall_from_list(machine, entry)
    check_nothing_left(machine)


def scenario_uninstall_while_running(machine, probe, new, **_):
    folder = PROGRAM_FILES[new.bits]
    install(machine, new)
    running = Running(machine, folder + r"\grade-average.exe")
    uninstall_in_place(machine, folder, expect=2)
    print("the uninstaller stopped with exit code 2 while the program was open")
    uninstall_from_list(machine, machine.entries()["HKLM/" + new.bits], expect=2)
    print("run from the entry's QuietUninstallString, it stopped with exit code 2 too")
    # Run plainly, as the installed-programs list runs its UninstallString:
    # its copy in %TEMP% goes at the restart although it changed nothing.
    status, _ = machine.wine(folder + r"\Uninstall.exe", "/S")
    machine.settle()
    if status != 0:
        fail("Uninstall.exe /S, run plainly: exit code %d, not 0 (its copy's)" % status)
    running.close()
    check_one_copy(machine, probe, new, folder)
    machine.restart()
    if machine.left_in_temp():
        fail("after a refused uninstall and a restart, %TEMP% holds " + str(machine.left_in_temp()))
    print("run plainly, it refused too, and after a restart nothing is left in %TEMP%")
    uninstall_in_place(machine, folder)
    check_nothing_left(machine)


def scenario_chosen_folder(machine, probe, new, older, **_):
    install(machine, older, *folder_words("/D=", CHOSEN_FOLDER))
    check_one_copy(machine, probe, older, CHOSEN_FOLDER)
    install(machine, new)
    entry = check_one_copy(machine, probe, new, CHOSEN_FOLDER)
    if os.path.exists(machine.unix(PROGRAM_FILES[new.bits])):
        fail("the upgrade made %s" % PROGRAM_FILES[new.bits])
    uninstall_from_list(machine, entry)
    check_nothing_left(machine)
    if os.path.exists(machine.unix(CHOSEN_FOLDER.rsplit("\\", 1)[0])):
        fail("uninstalled and restarted, the folder %s that /D= made is left"
             % CHOSEN_FOLDER.rsplit("\\", 1)[0])
    print("the folder above it, which the install made, went too")


def scenario_installed_again_before_the_restart(machine, probe, new, **_):
    """Uninstalled in place, as winget does, and installed again into the
    same folder before the restart: what the uninstall left for the
    restart, its own file and its folder, does not take the new copy's
    uninstaller with it."""
    folder = PROGRAM_FILES[new.bits]
    install(machine, new)
    uninstall_in_place(machine, folder)
    install(machine, new)
    machine.restart()
    entry = check_one_copy(machine, probe, new, folder)
    if not os.path.isfile(machine.unix(folder + r"\Uninstall.exe")):
        fail("after the restart, the copy installed again has no uninstaller")
    print("installed again before the restart: after it, the copy and its uninstaller are whole")
    uninstall_from_list(machine, entry)
    check_nothing_left(machine)


def scenario_folder_that_cannot_be_made(machine, probe, new, **_):
    blocker = machine.unix(r"C:\a file")
    with open(blocker, "w") as f:
        f.write("not a folder\n")
    for folder in (r"Q:\Grade Average", r"C:\a file\Grade Average"):
        install(machine, new, *folder_words("/D=", folder), expect=3)
        if machine.left():
            fail("with /D=%s, this was installed: %s" % (folder, machine.left()))
        print("/D=%s: exit code 3, nothing installed" % folder)
    os.remove(blocker)


def scenario_copy_that_cannot_be_removed(machine, probe, new, **_):
    folder = PROGRAM_FILES[new.bits]
    install(machine, new)
    # An uninstaller that fails: the probe, which knows no /S (exit code 2).
    shutil.copyfile(probe, machine.unix(folder + r"\Uninstall.exe"))
    install(machine, new, expect=6)
    if not os.path.isfile(machine.unix(folder + r"\grade-average.exe")) \
            or "HKLM/" + new.bits not in machine.entries():
        fail("the copy whose uninstaller failed is not whole: %s" % machine.left())
    print("the copy installed before could not be removed: exit code 6, that copy whole")
    machine.clear()
    check_nothing_left(machine)


def scenario_disk_full(machine, probe, new, older, **_):
    """The disk fills up while the program is written, then while the
    uninstaller is: exit code 7, the copy installed before whole, nothing
    left on the drive or in %TEMP%.  With room, the install then goes
    through."""
    folder = PROGRAM_FILES[new.bits]
    install(machine, older)
    check_one_copy(machine, probe, older, folder)
    temp = machine.in_temp()
    # The copy's files have the sizes of the new one's: the older installer
    # is this source with another version number of the same length.
    size = sizes_of_copy(machine, folder)
    texts = pages(size["README.txt"]) + pages(size["LICENSE.txt"])
    rooms = (("the program", pages(size["grade-average.exe"]) // 2),
             ("the uninstaller", pages(size["grade-average.exe"]) + texts
              + pages(size["Uninstall.exe"]) // 2))
    for what, room in rooms:
        drive = SmallDrive(machine, room)
        install(machine, new, *folder_words("/D=", SMALL_DRIVE_FOLDER), expect=7)
        if drive.holds():
            fail("the disk full while %s was written, this is left on it: %s" % (what, drive.holds()))
        if machine.in_temp() != temp:
            fail("the failed install left in %%TEMP%%: %s" % sorted(set(machine.in_temp()) - set(temp)))
        check_one_copy(machine, probe, older, folder)
        print("the disk full while %s was written: exit code 7, the copy before whole, "
              "nothing left" % what)
        drive.remove()
    # The folder for temporary files full, where NSIS unpacks the program
    # before the script copies it (room for the installer's own data, which
    # NSIS unpacks there first, and not for the files again): NSIS itself
    # gives up, with the script's 7, not its own 2.
    drive = SmallDrive(machine, pages(os.path.getsize(new.path)) + pages(size["grade-average.exe"]))
    set_temp(machine, "E:\\")
    try:
        install(machine, new, expect=7)
    finally:
        set_temp(machine, None)
    if drive.holds():
        fail("the folder for temporary files full, this is left in it: %s" % drive.holds())
    check_one_copy(machine, probe, older, folder)
    print("the folder for temporary files full: exit code 7, the copy before whole")
    drive.remove()
    drive = SmallDrive(machine, 2 * sum(pages(n) for n in size.values()))
    install(machine, new, *folder_words("/D=", SMALL_DRIVE_FOLDER))
    entry = check_one_copy(machine, probe, new, SMALL_DRIVE_FOLDER)
    print("with room, the install goes through")
    uninstall_from_list(machine, entry)
    machine.restart()
    if drive.holds():
        fail("uninstalled and restarted, this is left on drive E: %s" % drive.holds())
    drive.remove()
    check_nothing_left(machine)


def scenario_pages_disk_full(machine, probe, new, older, **_):
    """Clicked: the disk fills up while the uninstaller is written.  The box
    names the file, Retry asks again, Cancel ends on a page that says what
    happened and that the copy installed before is still installed: exit
    code 7, that copy whole, nothing left."""
    folder = PROGRAM_FILES[new.bits]
    install(machine, older)
    temp = machine.in_temp()
    size = sizes_of_copy(machine, folder)
    # First with no room for the program at all.
    drive = SmallDrive(machine, 1)
    installer = Started(machine, new.path)
    through_welcome(machine, new)
    press(machine, page(machine, "Grade Average is installed already", 1200), "Next >")
    through_licence(machine, new)
    through_mode(machine, new)
    # A folder on a drive the machine has not: Install says why, and the
    # page stays.
    window = type_folder(machine, at_folder(machine, new, folder), r"Q:\Grade Average")
    press(machine, window, "Install")
    box = message_box(machine, "OK")
    expect_text(box, "This computer has no drive Q:")
    press(machine, box, "OK")
    window = at_folder(machine, new, r"Q:\Grade Average")
    print("a folder on no drive: Install says why, and the folder page stays")
    # A folder of the user's: the same.
    os.makedirs(machine.unix(r"C:\Mine"))
    with open(machine.unix(r"C:\Mine\notes.txt"), "w") as f:
        f.write("a file of the user's\n")
    press(machine, type_folder(machine, window, r"C:\Mine"), "Install")
    box = message_box(machine, "OK")
    expect_text(box, "C:\\Mine holds files that are not Grade Average's")
    press(machine, box, "OK")
    window = at_folder(machine, new, r"C:\Mine")
    print("a folder of the user's: Install says why, and the folder page stays")
    # A drive without room for the program: the same.
    press(machine, type_folder(machine, window, SMALL_DRIVE_FOLDER), "Install")
    box = message_box(machine, "OK")
    expect_text(box, "has not room enough for Grade Average")
    press(machine, box, "OK")
    window = at_folder(machine, new, SMALL_DRIVE_FOLDER)
    print("a drive without room: Install says why, and the folder page stays")
    # Room for all but half the uninstaller, which the page cannot know of:
    # the folder typed again, for the page to count the room again.
    drive.resize(pages(size["grade-average.exe"]) + pages(size["README.txt"])
                 + pages(size["LICENSE.txt"]) + pages(size["Uninstall.exe"]) // 2)
    window = type_folder(machine, window, r"C:\Mine")
    window = type_folder(machine, window, SMALL_DRIVE_FOLDER)
    press(machine, window, "Install")
    box = message_box(machine, "Retry")
    expect_text(box, "Uninstall.exe could not be written in\n%s\n" % SMALL_DRIVE_FOLDER)
    press(machine, box, "Retry")
    box = message_box(machine, "Retry", not_this=box.handle)
    print("the box named Uninstall.exe; Retry, with the disk still full: asked again")
    press(machine, box, "Cancel")
    ends_plainly(machine, "Grade Average was not installed", 1202, "Finish",
                 "could not be written in\n%s\n" % SMALL_DRIVE_FOLDER,
                 "the copy installed before is still installed.")
    installer.ended(7)
    machine.settle()
    if drive.holds():
        fail("cancelled at the write-error box, this is left on drive E: %s" % drive.holds())
    if machine.in_temp() != temp:
        fail("the failed install left in %%TEMP%%: %s" % sorted(set(machine.in_temp()) - set(temp)))
    check_one_copy(machine, probe, older, folder)
    print("Cancel: exit code 7, the copy before whole, nothing left")
    drive.remove()
    uninstall_in_place(machine, folder)
    check_nothing_left(machine)


def snapshot(machine, *folders):
    """What the user sees of the program: the entries, the shortcuts, and
    every file in the folders with its bytes."""
    files = {}
    for folder in folders:
        for parent, _, names in os.walk(machine.unix(folder)):
            for name in names:
                with open(os.path.join(parent, name), "rb") as f:
                    files[os.path.join(parent, name)] = hashlib.sha256(f.read()).hexdigest()
    return machine.entries(), machine.shortcuts(), files


def scenario_copied_uninstaller(machine, probe, new, **_):
    """An Uninstall.exe copied with the program's folder, and run there:
    it changes nothing, not the copy installed, nor the folder it is in,
    nor the folder _?= names; exit code 8."""
    folder = PROGRAM_FILES[new.bits]
    install(machine, new)
    backup, elsewhere = r"C:\Backup\Grade Average", r"C:\Elsewhere"
    shutil.copytree(machine.unix(folder), machine.unix(backup))
    os.makedirs(machine.unix(elsewhere))
    with open(machine.unix(elsewhere + r"\README.txt"), "w") as f:
        f.write("a file of the user's\n")
    before = snapshot(machine, folder, backup, elsewhere)
    for words in (folder_words("_?=", elsewhere), folder_words("_?=", backup), []):
        status, _ = machine.wine(backup + r"\Uninstall.exe", "/S", *words)
        machine.settle()
        # Run plainly, it returns at once (0), and its copy in %TEMP% refuses.
        if status != (8 if words else 0):
            fail("the copied uninstaller, /S %s: exit code %d, not %d" % (" ".join(words), status,
                                                                        8 if words else 0))
        if snapshot(machine, folder, backup, elsewhere) != before:
            fail("the copied uninstaller, /S %s, changed what was there" % " ".join(words))
        print("the copied uninstaller, /S %s: exit code %d, nothing changed" % (" ".join(words),
                                                                             status))
    shutil.rmtree(machine.unix(r"C:\Backup"))
    shutil.rmtree(machine.unix(elsewhere))
    uninstall_in_place(machine, folder)
    check_nothing_left(machine)


def scenario_occupied_folder(machine, probe, new, **_):
    """A folder that holds files of the user's, and the folders of Windows:
    exit code 3, nothing touched.  A copy's own folder keeps the user's
    files beside it through an upgrade and an uninstall."""
    mine = r"C:\Mine"
    for name, make in (("README.txt", "file"), ("LICENSE.txt", "file"), ("notes.txt", "file"),
                       ("README.txt", "folder")):
        os.makedirs(machine.unix(mine))
        if make == "folder":
            os.makedirs(machine.unix(mine + "\\" + name))
        else:
            with open(machine.unix(mine + "\\" + name), "w") as f:
                f.write("a file of the user's\n")
        before = snapshot(machine, mine)
        install(machine, new, *folder_words("/D=", mine), expect=3)
        if snapshot(machine, mine) != before or machine.left():
            fail("with /D=%s holding a %s %s, this changed: %s" % (mine, make, name, machine.left()))
        print("/D=%s holding a %s %s of the user's: exit code 3, nothing touched" % (mine, make, name))
        shutil.rmtree(machine.unix(mine))
    windows_folders = [r"C:\windows", r"C:\windows\Grade Average", "C:\\",
                       PROGRAM_FILES[new.bits].rsplit("\\", 1)[0]]
    for folder in windows_folders:
        install(machine, new, *folder_words("/D=", folder), expect=3)
        if machine.left():
            fail("with /D=%s, this was installed: %s" % (folder, machine.left()))
        print("/D=%s: exit code 3, nothing installed" % folder)
    # A copy's own folder, with a file of the user's put in it.
    install(machine, new, *folder_words("/D=", mine))
    notes = machine.unix(mine + r"\notes.txt")
    with open(notes, "w") as f:
        f.write("a file of the user's\n")
    install(machine, new)
    check_one_copy(machine, probe, new, mine)
    uninstall_in_place(machine, mine)
    check_nothing_left(machine)
    with open(notes) as f:
        if f.read() != "a file of the user's\n":
            fail("the user's notes.txt beside the copy was changed")
    print("a file of the user's beside a copy stays through the upgrade and the uninstall")
    shutil.rmtree(machine.unix(mine))


def scenario_bad_command_lines(machine, probe, new, **_):
    """A command line that cannot mean what it says: exit code 3, nothing
    changed."""
    for words in ([r"/D=C:\NotLast", "/CurrentUser"], [r"/D=C:\DA", r"/D=C:\DB"],
                  ["/CurrentUser", "/AllUsers"]):
        install(machine, new, *words, expect=3)
        made = [p for p in (r"C:\NotLast", r"C:\DA", r"C:\NotLast CurrentUser",
                            r"C:\DA D=C") if os.path.exists(machine.unix(p))]
        if machine.left() or made:
            fail("/S %s installed: %s" % (" ".join(words), machine.left() + made))
        print("/S %s: exit code 3, nothing changed" % " ".join(words))
    folder = PROGRAM_FILES[new.bits]
    install(machine, new)
    before = snapshot(machine, folder)
    uninstall_in_place(machine, folder, "/CurrentUser", "/AllUsers", expect=3)
    if snapshot(machine, folder) != before:
        fail("the uninstaller with /CurrentUser /AllUsers changed what was there")
    print("the uninstaller with /CurrentUser /AllUsers: exit code 3, nothing changed")
    uninstall_in_place(machine, folder)
    check_nothing_left(machine)


def scenario_on_32_bit_windows(machine, probe, new, **_):
    windows32 = Machine(machine.prefix + "-win32", probe)
    windows32.env["WINEARCH"] = "win32"
    shutil.rmtree(windows32.prefix, ignore_errors=True)
    try:
        status, _ = windows32.wine("wineboot", "--init")
        windows32.settle()
        if status != 0:
            fail("wineboot --init (win32): status %d" % status)
        status, _ = windows32.wine(new.path, "/S")
        windows32.settle()
        if status != 5:
            fail("the 64-bit installer on 32-bit Windows: exit code %d, not 5" % status)
        if windows32.files_named({"grade-average.exe", "grade average"}):
            fail("on 32-bit Windows, this was installed: %s"
                 % windows32.files_named({"grade-average.exe", "grade average"}))
        print("the 64-bit installer on 32-bit Windows: exit code 5, nothing installed")
    finally:
        windows32.end()
        shutil.rmtree(windows32.prefix, ignore_errors=True)


def scenario_per_user(machine, probe, new, **_):
    folder = machine.user_folder()
    install(machine, new, "/CurrentUser")
    check_one_copy(machine, probe, new, folder, root="HKCU")
    # Installed again with no choice, it stays the user's.
    install(machine, new)
    entry = check_one_copy(machine, probe, new, folder, root="HKCU")
    uninstall_from_list(machine, entry)
    check_nothing_left(machine)


def scenario_both_architectures(machine, probe, new, other, **_):
    for first, second in ((new, other), (other, new)):
        one_over_another(machine, probe, first, second,
                         PROGRAM_FILES[first.bits], PROGRAM_FILES[second.bits])
        print("win%s, then win%s: one copy" % (first.bits, second.bits))
        check_nothing_left(machine, after_restart_too=False)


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
HEADER_TITLE_FONT = "1037=8,700"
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
    if title["id"] != 1037:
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
    status, out = machine.ask("settext", window.control(ident=1019)["handle"], folder)
    if status != 0:
        fail("windows_probe settext: status %d: %s" % (status, out))
    return wait_for(machine, "the typed folder",
                    lambda w: (w.control(ident=1019) or {}).get("text") == folder)


class Started:
    """A Windows program started as a double-click starts it, left to run
    while the test clicks through its windows."""

    def __init__(self, machine, *command):
        self.command = command
        self.process = subprocess.Popen([shutil.which("wine"), *command], env=machine.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def ended(self, expect):
        try:
            status = self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            fail("%s did not end within %d s" % (self.command[0], DEADLINE))
        if status != expect:
            fail("%s: exit code %d, not %d" % (self.command[0], status, expect))


def title_of(installer, kind):
    return "Grade Average %s (%s-bit) %s" % (installer.version, installer.bits, kind)


def check_frame(window, installer, kind):
    """The title bar and the footer name the product, its version and its
    architecture, and nothing names the tool that built it."""
    if window.title != title_of(installer, kind):
        fail("the title is %r, not %r" % (window.title, title_of(installer, kind)))
    footer = window.control(ident=1256)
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
    window = page(machine, welcome_heading(installer), 1202)
    check_frame(window, installer, "Setup")
    expect_text(window, "This installs Grade Average %s (%s-bit)" % (installer.version,
                                                                     installer.bits))
    if not side_picture_shown(machine):
        fail("the welcome page's side picture is not src/icon/installer-side.bmp")
    check_side_picture(machine, window)
    press(machine, window, "Next >")


def through_licence(machine, installer):
    window = page(machine, "Licence", 1000)
    check_frame(window, installer, "Setup")
    box = window.control(ident=1000)
    if box is None or box["text"].strip().split("\n\n") != licence_paragraphs():
        fail("the licence box does not hold LICENSE's paragraphs, one line each: %r"
             % (box and box["text"]))
    # The page's own words spell it as the project does; LICENSE's own
    # title, in the box, is the licence's.
    words = "\n".join(c["text"] for c in window.shown() if c["id"] != 1000)
    if re.search(r"licens", words, re.IGNORECASE):
        fail("the licence page spells it \"license\": %r" % words)
    press(machine, window, "I Agree")


def through_mode(machine, installer):
    window = page(machine, "Who is it for?", "Only for me")
    check_frame(window, installer, "Setup")
    subtitle = window.control(ident=1038)["text"]
    if any(subtitle in c["text"] for c in window.shown() if c["id"] != 1038):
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
    window = page(machine, "Choose Install Location", 1019)
    check_frame(window, installer, "Setup")
    if window.control(ident=1019)["text"] != folder:
        fail("the folder page offers %r, not %r" % (window.control(ident=1019)["text"], folder))
    return window


def cancelled(machine, window):
    press(machine, window, "Cancel")
    box = message_box(machine, "Yes")
    expect_text(box, "Are you sure you want to quit Grade Average")
    press(machine, box, "Yes")


def scenario_pages_install_uninstall(machine, probe, new, **_):
    folder = PROGRAM_FILES[new.bits]
    installer = Started(machine, new.path)
    through_welcome(machine, new)
    through_licence(machine, new)
    through_mode(machine, new)
    press(machine, at_folder(machine, new, folder), "Install")
    window = page(machine, "Grade Average is installed", 1202, "Show the README")
    check_frame(window, new, "Setup")
    expect_text(window, "Grade Average %s (%s-bit) is installed in\n%s\n" % (
        new.version, new.bits, folder), "Start menu", "Click Finish to close this window.")
    check_unbroken(window, window.control(ident=1202), folder)
    check_side_picture(machine, window)
    readme = window.control(label="Show the README")
    if readme is None or readme["checked"] != 0:
        fail("the finish page does not offer the README, unticked: %s" % window)
    press(machine, window, "Show the README")
    wait_for(machine, "the README's box ticked",
             lambda w: (w.control(label="Show the README") or {}).get("checked") == 1)
    press(machine, window, "Finish")
    installer.ended(0)
    print("clicked through: welcome, licence, for whom, folder, finish")

    # The README goes to the desktop's explorer, which opens it as the user
    # (under Wine, explorer.exe shows no file: the hand-over is what is
    # checked).
    readme_path = (folder + "\\README.txt").lower()
    end = time.monotonic() + DEADLINE
    while not any(readme_path in " ".join(command_of(p)).lower() for p in descendants()):
        if time.monotonic() > end:
            fail("the README was not handed to explorer.exe")
        time.sleep(0.1)
    print("the README was handed to explorer.exe")
    check_one_copy(machine, probe, new, folder)

    uninstaller = Started(machine, folder + r"\Uninstall.exe")
    uninstaller.ended(0)
    window = page(machine, "Uninstall Grade Average %s (%s-bit)" % (new.version, new.bits), 1000)
    check_frame(window, new, "Uninstall")
    if window.control(ident=1000)["text"] != folder:
        fail("the uninstaller shows %r, not %r" % (window.control(ident=1000)["text"], folder))
    press(machine, window, "Uninstall")
    window = page(machine, "Grade Average is uninstalled", 1202)
    check_frame(window, new, "Uninstall")
    if not side_picture_shown(machine):
        fail("the uninstaller's last page's side picture is not src/icon/installer-side.bmp")
    check_side_picture(machine, window)
    expect_text(window, "Grade Average %s (%s-bit) was removed from this computer." % (
        new.version, new.bits))
    press(machine, window, "Finish")
    machine.settle()
    print("the uninstaller's pages: confirm, done")
    check_nothing_left(machine)


def scenario_pages_cancelled(machine, probe, new, **_):
    folder = PROGRAM_FILES[new.bits]
    temp = machine.in_temp()
    walk = [through_welcome, through_licence, through_mode]
    for cancel_at in ("welcome", "licence", "mode", "folder", "a folder typed"):
        installer = Started(machine, new.path)
        steps = {"welcome": 0, "licence": 1, "mode": 2}.get(cancel_at, 3)
        for step in walk[:steps]:
            step(machine, new)
        heading, body = [(welcome_heading(new), 1202), ("Licence", 1000),
                         ("Who is it for?", "Only for me"),
                         ("Choose Install Location", 1019)][steps]
        window = page(machine, heading, body)
        if cancel_at == "a folder typed":
            window = type_folder(machine, window)
        cancelled(machine, window)
        installer.ended(1)
        machine.settle()
        if machine.left() or machine.in_temp() != temp:
            fail("cancelled at the %s page, this is left: %s" % (
                cancel_at, machine.left() + sorted(set(machine.in_temp()) - set(temp))))
        if os.path.exists(machine.unix(TYPED_FOLDER_ABOVE)):
            fail("cancelled at the %s page, %s was made" % (cancel_at, TYPED_FOLDER))
        print("cancelled at the %s page: exit code 1, nothing left" % cancel_at)

    install(machine, new)
    # Run in place, its exit code tells; run plainly, its copy in %TEMP%
    # must go at the restart.
    for words in (folder_words("_?=", folder), []):
        uninstaller = Started(machine, folder + r"\Uninstall.exe", *words)
        cancelled(machine, page(machine, "Uninstall Grade Average %s (%s-bit)"
                                % (new.version, new.bits), 1000))
        uninstaller.ended(1 if words else 0)
        machine.settle()
        check_one_copy(machine, probe, new, folder)
        print("the uninstaller cancelled%s: the copy is whole" % (" (in place, exit code 1)"
                                                                  if words else ""))
    machine.restart()
    if machine.left_in_temp():
        fail("after a cancelled uninstall and a restart, %TEMP% holds " + str(machine.left_in_temp()))
    check_one_copy(machine, probe, new, folder)
    uninstall_in_place(machine, folder)
    check_nothing_left(machine)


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


def scenario_pages_refused(machine, probe, new, older, **_):
    folder = PROGRAM_FILES[new.bits]
    program = folder + "\\grade-average.exe"
    install(machine, older)
    running = Running(machine, program)
    temp = machine.in_temp()

    installer = Started(machine, new.path)
    through_welcome(machine, new)
    window = page(machine, "Grade Average is installed already", 1200)
    check_frame(window, new, "Setup")
    expect_text(window, "Grade Average %s (%s-bit), for anyone who uses this computer, in\n    %s\n"
                % (older.version, older.bits, folder),
                "Grade Average %s (%s-bit) installed in its place" % (new.version, new.bits))
    press(machine, window, "Next >")
    through_licence(machine, new)
    through_mode(machine, new)
    window = type_folder(machine, at_folder(machine, new, folder))
    press(machine, window, "Install")
    refused(machine, title_of(new, "Setup"), folder)
    ends_plainly(machine, "Grade Average was not installed", 1202, "Finish",
                 "Grade Average is open", "Nothing was changed.")
    installer.ended(2)
    machine.settle()
    if os.path.exists(machine.unix(TYPED_FOLDER_ABOVE)):
        fail("the refused install made %s" % TYPED_FOLDER)
    if machine.in_temp() != temp:
        fail("the refused install left in %%TEMP%%: %s" % sorted(set(machine.in_temp()) - set(temp)))
    check_one_copy(machine, probe, older, folder)
    print("the installer refused: exit code 2, the older copy whole, no folder made")

    uninstaller = Started(machine, folder + r"\Uninstall.exe")
    uninstaller.ended(0)
    window = page(machine, "Uninstall Grade Average %s (%s-bit)" % (older.version, older.bits),
                  1000)
    press(machine, window, "Uninstall")
    refused(machine, title_of(older, "Uninstall"), folder)
    ends_plainly(machine, "Grade Average was not uninstalled", 1202, "Finish",
                 "Grade Average is open", "Nothing was changed.")
    machine.settle()
    running.close()
    check_one_copy(machine, probe, older, folder)
    machine.restart()
    if machine.left_in_temp():
        fail("after a refused uninstall and a restart, %TEMP% holds " + str(machine.left_in_temp()))
    check_one_copy(machine, probe, older, folder)
    print("the uninstaller refused: the copy whole, and after a restart nothing in %TEMP%")
    uninstall_in_place(machine, folder)
    check_nothing_left(machine)


def scenario_older_over_newer(machine, probe, new, older, **_):
    folder = PROGRAM_FILES[new.bits]
    one_over_another(machine, probe, new, older, folder, folder)
    check_nothing_left(machine)


def signature_verifies(path, certificate):
    """osslsigncode's verdict on a file's Authenticode signature, against
    the certificate alone."""
    run = subprocess.run([shutil.which("osslsigncode"), "verify", "-CAfile", certificate,
                          "-in", path], capture_output=True, timeout=DEADLINE)
    out = run.stdout.decode(errors="replace")
    if run.returncode != 0 or "Signature verification: ok" not in out:
        fail("the signature of %s does not verify (status %d): %s%s"
             % (path, run.returncode, out, run.stderr.decode(errors="replace")))
    print("signed, and the signature verifies: %s" % os.path.basename(path))


def scenario_signed(machine, probe, new, signed, certificate, program, **_):
    folder = PROGRAM_FILES[new.bits]
    signature_verifies(signed.path, certificate)
    install(machine, signed)
    entry = check_one_copy(machine, probe, signed, folder)
    for name in ("grade-average.exe", "Uninstall.exe"):
        signature_verifies(machine.unix(folder + "\\" + name), certificate)
    # What Explorer shows of the program is what it shows of the unsigned one.
    for what in ("version", "icons"):
        shown = [machine.ask(what, p) for p in (folder + "\\grade-average.exe", program)]
        if shown[0][0] != 0 or shown[0] != shown[1]:
            fail("the signed program's %s is %r, the unsigned one's %r" % (what, shown[0], shown[1]))
    print("the signed program's version block and icons are the unsigned one's")
    uninstall_from_list(machine, entry)
    check_nothing_left(machine)


# winget's manifests, held to the rules of winget's manifest schema 1.6.0
# (winget-cli's schemas/JSON/manifests/v1.6.0), as far as they reach the
# fields these manifests use: each field's type, pattern, length or values.

def text(minimum, maximum, pattern=None):
    def check(value):
        return isinstance(value, str) and minimum <= len(value) <= maximum and \
            (pattern is None or re.fullmatch(pattern, value) is not None)
    return check


def one_of(*values):
    return lambda value: value in values


NOT_IN_NAMES = r'\\/:\*\?"<>\|\x01-\x1f'
IDENTIFIER_PART = r'[^\.\s%s]{1,32}' % NOT_IN_NAMES
NUMBER = r'(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])'
LOCALE = r'([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*'
COMMON_RULES = {
    "PackageIdentifier": text(1, 128, r'%s(\.%s){1,7}' % (IDENTIFIER_PART, IDENTIFIER_PART)),
    "PackageVersion": text(1, 128, r'[^%s]+' % NOT_IN_NAMES),
    "ManifestVersion": text(5, 17, r'%s(\.%s){2}' % (NUMBER, NUMBER)),
}
MANIFEST_RULES = {
    "version": {"DefaultLocale": text(1, 20, LOCALE), "ManifestType": one_of("version")},
    "defaultLocale": {
        "PackageLocale": text(1, 20, LOCALE), "Publisher": text(2, 256),
        "PackageName": text(2, 256), "Moniker": text(1, 40), "License": text(3, 512),
        "Copyright": text(3, 512), "ShortDescription": text(3, 256),
        "ManifestType": one_of("defaultLocale")},
    "installer": {
        "InstallerType": one_of("msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix",
                                "burn", "pwa", "portable"),
        "InstallModes": lambda v: isinstance(v, list) and len(set(v)) == len(v) <= 3 and all(
            m in ("interactive", "silent", "silentWithProgress") for m in v),
        "UpgradeBehavior": one_of("install", "uninstallPrevious", "deny"),
        "ExpectedReturnCodes": lambda v: isinstance(v, list) and len(v) <= 128,
        "AppsAndFeaturesEntries": lambda v: isinstance(v, list) and 1 <= len(v) <= 128,
        "Installers": lambda v: isinstance(v, list) and 1 <= len(v) <= 1024,
        "ManifestType": one_of("installer")},
}
REQUIRED = {"version": {"DefaultLocale"},
            "defaultLocale": {"PackageLocale", "Publisher", "PackageName", "License",
                              "ShortDescription"},
            "installer": {"Installers"}}
RESPONSES = ("packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse",
             "missingDependency", "diskFull", "insufficientMemory", "invalidParameter",
             "noNetwork", "contactSupport", "rebootRequiredToFinish", "rebootRequiredForInstall",
             "rebootInitiated", "cancelledByUser", "alreadyInstalled", "downgrade",
             "blockedByPolicy", "systemNotSupported", "custom")
SWITCH_RULES = {"Silent": text(1, 512), "SilentWithProgress": text(1, 512),
                "InstallLocation": text(1, 512), "Custom": text(1, 2048)}
INSTALLER_RULES = {
    "Architecture": one_of("x86", "x64", "arm", "arm64", "neutral"),
    "Scope": one_of("user", "machine"),
    "InstallerUrl": text(1, 2048, r'[Hh][Tt][Tt][Pp][Ss]?://.+'),
    "InstallerSha256": text(64, 64, r'[A-Fa-f0-9]{64}'),
    "InstallerSwitches": lambda v: isinstance(v, dict) and all(
        k in SWITCH_RULES and SWITCH_RULES[k](x) for k, x in v.items()),
}
ENTRY_RULES = {"DisplayName": text(1, 256), "Publisher": text(1, 256),
               "DisplayVersion": text(1, 128), "ProductCode": text(1, 255)}


def exit_code_responses(table):
    """The installer's exit codes, each with winget's response to it, from
    the build's table (--exit-codes: code|name|response|meaning, rows
    joined by ^^)."""
    rows = [row.split("|") for row in table.split("^^") if row]
    if len(rows) < 2 or any(len(row) != 4 or not row[0].isdigit() for row in rows):
        fail("--exit-codes is not the table of exit codes: %r" % table)
    return {int(code): response for code, _, response, _ in rows}


def broken_rules(fields, rules, where):
    """Every field of `fields` that no rule admits, or whose rule it breaks."""
    return ["%s: %s=%r" % (where, k, v) for k, v in fields.items()
            if k not in rules or not rules[k](v)]


def read_manifests(folder, version):
    """The three manifests of the version, by type, once each is held to
    the schema's rules and all three name one package."""
    import yaml  # Debian's python3-yaml
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name)) as f:
            manifest = yaml.safe_load(f)
        found[manifest.get("ManifestType")] = manifest
    if sorted(found) != sorted(MANIFEST_RULES):
        fail("manifests of types %s in %s, not %s" % (sorted(found), folder, sorted(MANIFEST_RULES)))
    wrong = []
    for kind, manifest in found.items():
        rules = dict(COMMON_RULES, **MANIFEST_RULES[kind])
        wrong += broken_rules(manifest, rules, kind)
        wrong += ["%s lacks %s" % (kind, k) for k in sorted((REQUIRED[kind] | set(COMMON_RULES)
                                                             | {"ManifestType"}) - set(manifest))]
        if tuple(int(n) for n in str(manifest.get("ManifestVersion", "0.0.0")).split(".")) < (1, 6, 0):
            wrong.append("%s: ManifestVersion %s, before 1.6.0" % (kind, manifest["ManifestVersion"]))
        for k in ("PackageIdentifier", "PackageVersion"):
            if manifest.get(k) != found["version"].get(k):
                wrong.append("%s: %s %r, the version manifest's %r" % (kind, k, manifest.get(k),
                                                                        found["version"].get(k)))
    if found["version"].get("PackageVersion") != version:
        wrong.append("PackageVersion %r, not %s" % (found["version"].get("PackageVersion"), version))
    if found["version"].get("DefaultLocale") != found["defaultLocale"].get("PackageLocale"):
        wrong.append("DefaultLocale is not the default locale manifest's PackageLocale")
    installer = found["installer"]
    for entry in installer.get("Installers", []):
        wrong += broken_rules(entry, INSTALLER_RULES, "installer entry")
        wrong += ["an installer entry lacks %s" % k for k in sorted(set(INSTALLER_RULES) - set(entry))]
    for entry in installer.get("AppsAndFeaturesEntries", []):
        wrong += broken_rules(entry, ENTRY_RULES, "AppsAndFeaturesEntries")
    for code in installer.get("ExpectedReturnCodes", []):
        value = code.get("InstallerReturnCode")
        if set(code) != {"InstallerReturnCode", "ReturnResponse"} or not isinstance(value, int) \
                or value == 0 or not -2147483648 <= value <= 4294967295 \
                or code.get("ReturnResponse") not in RESPONSES:
            wrong.append("ExpectedReturnCodes: %r" % code)
    if wrong:
        fail("the winget manifests break the schema's rules:\n  " + "\n  ".join(wrong))
    return found


def winget_line(entry, location):
    """The switches winget gives a nullsoft installer: silent, then custom,
    then the install location, with <INSTALLPATH> replaced (as separate
    words for Wine, which quotes a word that holds a space)."""
    switches = entry["InstallerSwitches"]
    words = [switches["Silent"], switches["Custom"]]
    location_switch = switches["InstallLocation"]
    if not location_switch.endswith("<INSTALLPATH>"):
        fail("InstallLocation %r does not end with the path, as NSIS needs" % location_switch)
    return words + folder_words(location_switch[:-len("<INSTALLPATH>")], location)


def scenario_winget(machine, probe, new, other, winget, release_url, exit_codes, **_):
    manifests = read_manifests(winget, new.version)
    installer = manifests["installer"]
    # Each installer's address and hash are its own.
    by_architecture = {"x64": new if new.bits == "64" else other,
                       "x86": new if new.bits == "32" else other}
    entries = installer["Installers"]
    if sorted((e["Architecture"], e["Scope"]) for e in entries) != \
            [("x64", "machine"), ("x64", "user"), ("x86", "machine"), ("x86", "user")]:
        fail("installer entries %s, not x64 and x86 in each scope"
             % [(e["Architecture"], e["Scope"]) for e in entries])
    for entry in entries:
        path = by_architecture[entry["Architecture"]].path
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        if entry["InstallerSha256"].lower() != digest:
            fail("%s's InstallerSha256 %s is not its hash %s" % (path, entry["InstallerSha256"], digest))
        if entry["InstallerUrl"] != release_url.rstrip("/") + "/" + os.path.basename(path):
            fail("InstallerUrl %s is not the release's folder and %s"
                 % (entry["InstallerUrl"], os.path.basename(path)))
    print("the manifests keep the schema's rules, and their hashes and addresses are the installers'")

    # What winget expects of each code other than 0.
    expected = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in installer["ExpectedReturnCodes"]}
    if expected != exit_code_responses(exit_codes):
        fail("ExpectedReturnCodes %s, not the table's %s" % (expected,
                                                             exit_code_responses(exit_codes)))
    if installer.get("InstallerType") != "nullsoft" or installer.get("UpgradeBehavior") != "install":
        fail("InstallerType %r and UpgradeBehavior %r" % (installer.get("InstallerType"),
                                                        installer.get("UpgradeBehavior")))

    [apps] = installer["AppsAndFeaturesEntries"]
    if not ENTRY.endswith("\\" + apps["ProductCode"]):
        fail("ProductCode %r is not the entry's key %s" % (apps["ProductCode"], ENTRY))
    for entry in entries:
        run = by_architecture[entry["Architecture"]]
        folder = r"C:\winget %s %s\Grade Average" % (entry["Architecture"], entry["Scope"])
        words = winget_line(entry, folder)
        status, _ = machine.wine(run.path, *words)
        machine.settle()
        if status != 0:
            fail("%s %s: exit code %d" % (os.path.basename(run.path), " ".join(words), status))
        root = "HKCU" if entry["Scope"] == "user" else "HKLM"
        values = check_one_copy(machine, probe, run, folder, root=root)
        shown = {k: values.get(k, (None, None))[1] for k in ("DisplayName", "Publisher",
                                                              "DisplayVersion")}
        if shown != {k: apps[k] for k in shown}:
            fail("the entry shows %s, the manifest's AppsAndFeaturesEntries %s" % (shown, apps))
        if entry["Scope"] == "user" and machine.entries().keys() != {"HKCU/64"}:
            fail("the user's install has entries %s" % sorted(machine.entries()))
        print("%s, %s: %s, its entry as the manifest says" % (entry["Architecture"], entry["Scope"],
                                                           " ".join(words)))
        uninstall_from_list(machine, values)
        check_nothing_left(machine, after_restart_too=False)
        shutil.rmtree(machine.unix(folder.rsplit("\\", 1)[0]), ignore_errors=True)

    # The codes winget reads the most, from its own line.
    [entry] = [e for e in entries if e["Architecture"] == "x64" and e["Scope"] == "machine"]
    run = by_architecture["x64"]
    status, _ = machine.wine(run.path, *winget_line(entry, r"Q:\Grade Average"))
    machine.settle()
    if status != 3 or machine.left():
        fail("the winget line with a folder on no drive: exit code %d (not 3), left %s"
             % (status, machine.left()))
    install(machine, run)
    running = Running(machine, PROGRAM_FILES[run.bits] + r"\grade-average.exe")
    status, _ = machine.wine(run.path, *winget_line(entry, PROGRAM_FILES[run.bits]))
    machine.settle()
    running.close()
    if status != 2:
        fail("the winget line with the program open: exit code %d, not 2" % status)
    print("the winget line: 3 (%s) for a folder on no drive, 2 (%s) with the program open"
          % (expected[3], expected[2]))
    uninstall_in_place(machine, PROGRAM_FILES[run.bits])
    check_nothing_left(machine)


# What each scenario needs besides Wine, for CTest to find (a program, or
# python3-MODULE for a Python module, named as its Debian package); a scenario
# that needs another build's installer runs only where that is made.
NEEDS = {"pages_install_uninstall": ["Xvfb", "xdotool"], "pages_cancelled": ["Xvfb", "xdotool"],
         "pages_refused": ["Xvfb", "xdotool"], "signed": ["openssl", "osslsigncode"],
         "winget": ["python3-yaml"],
         "disk_full": ["unshare", "mount", "umount"],
         "pages_disk_full": ["Xvfb", "xdotool", "unshare", "mount", "umount"]}
# The scenarios that mount a drive, in a mount namespace of their own.
OWN_MOUNTS = {"disk_full", "pages_disk_full"}
ONLY_IN_64_BIT_BUILDS = {"both_architectures", "on_32_bit_windows", "winget"}


# The pages at each scale a Windows screen is set to (100 %, 150 %, 200 %):
# scenario pages_NAME at 96 DPI, pages_NAME_at_DPI_dpi at the others.
DPIS = (96, 144, 192)


def scenarios(bits):
    names = [name[len("scenario_"):] for name in globals() if name.startswith("scenario_")
             and not (bits == "32" and name[len("scenario_"):] in ONLY_IN_64_BIT_BUILDS)]
    return [scaled for name in names for scaled in
            ([name] + ["%s_at_%d_dpi" % (name, dpi) for dpi in DPIS[1:]]
             if name.startswith("pages_") else [name])]


def name_and_dpi(scaled):
    """A scenario's name, as --list gives it, as its function's name and
    the screen's DPI it runs at."""
    match = re.fullmatch(r"(pages_\w+?)_at_(\d+)_dpi", scaled)
    return (match.group(1), int(match.group(2))) if match else (scaled, DPIS[0])


def write_dpi(machine, dpi):
    """The screen's DPI for the programs started from now on, as Windows'
    display settings set it."""
    status, out = machine.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                               "/t", "REG_DWORD", "/d", str(dpi), "/f")
    if status != 0:
        fail("reg add LogPixels: status %d: %s" % (status, out))


def set_dpi(machine, dpi):
    """write_dpi, checked as the probe, started again, measures it."""
    write_dpi(machine, dpi)
    machine.stop_serving()
    status, out = machine.ask("dpi")
    if status != 0 or out.strip() != "dpi=%d" % dpi:
        fail("the screen was set to %d DPI, and the probe measures at %r" % (dpi, out.strip()))
    print("the screen at %d DPI" % dpi)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", nargs="?")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--prefix")
    parser.add_argument("--installer")
    parser.add_argument("--bits", choices=("64", "32"))
    parser.add_argument("--probe")
    parser.add_argument("--version")
    parser.add_argument("--older")
    parser.add_argument("--older-version")
    parser.add_argument("--other")
    parser.add_argument("--signed")
    parser.add_argument("--certificate")
    parser.add_argument("--program")
    parser.add_argument("--winget")
    parser.add_argument("--release-url")
    parser.add_argument("--exit-codes")
    options = parser.parse_args()
    if options.list:
        for name in scenarios(options.bits):
            print(" ".join([name] + NEEDS.get(name_and_dpi(name)[0], [])))
        return
    if not options.scenario or not options.prefix:
        parser.error("a scenario and --prefix are needed")
    scenario, dpi = name_and_dpi(options.scenario)
    if scenario in OWN_MOUNTS and "GRADE_AVERAGE_OWN_MOUNTS" not in os.environ:
        # The same process again, in a mount namespace of its own, where what
        # it mounts is seen by it and what it starts alone, and goes with
        # them; a user who is not root gets it in a user namespace of the
        # user's own, with the capabilities to mount there.
        room = ["unshare", "--mount", "--propagation", "private"]
        if os.getuid() != 0:
            room[1:1] = ["--user", "--map-current-user", "--keep-caps"]
        os.environ["GRADE_AVERAGE_OWN_MOUNTS"] = "1"
        os.execvp(room[0], room + ["--", sys.executable] + sys.argv)
    for tool in ("wine", "wineserver"):
        if shutil.which(tool) is None:
            fail(tool + " is needed")
    adopt_orphans()
    xvfb = display = None
    if "Xvfb" in NEEDS.get(scenario, []):
        xvfb, display = start_display()
    machine = Machine(options.prefix, options.probe, display)
    if xvfb is not None:
        machine.kept.add(xvfb.pid)
    try:
        if options.scenario == "prefix":
            shutil.rmtree(machine.prefix, ignore_errors=True)
            os.makedirs(machine.prefix)
            status, _ = machine.wine("wineboot", "--init")
            machine.settle()
            if status != 0:
                fail("wineboot --init: status %d" % status)
            # No window manager runs on the pages' display, and Wine waits
            # 2 s for one to withdraw each window it hides (a page, a
            # message box, at the end every window), unless it leaves the
            # windows to itself, unmanaged, as it then does.
            status, out = machine.wine("reg", "add", r"HKCU\Software\Wine\X11 Driver",
                                       "/v", "Managed", "/t", "REG_SZ", "/d", "N", "/f")
            if status != 0:
                fail("reg add Managed: status %d: %s" % (status, out))
            print("a Wine prefix in %s" % machine.prefix)
            return
        run = globals().get("scenario_" + scenario)
        if run is None:
            fail("no scenario " + options.scenario)
        machine.start()
        if display:
            set_dpi(machine, dpi)
        machine.clear()
        new = Installer(options.installer, options.bits, options.version)
        older = Installer(options.older, options.bits, options.older_version)
        other = Installer(options.other, "32" if options.bits == "64" else "64", options.version)
        signed = Installer(options.signed, options.bits, options.version)
        run(machine, options.probe, new=new, older=older, other=other, signed=signed,
            certificate=options.certificate, program=options.program, winget=options.winget,
            release_url=options.release_url, exit_codes=options.exit_codes)
    finally:
        # The prefix is shared: the next scenario finds the screen at 96 DPI.
        if display and dpi != DPIS[0]:
            write_dpi(machine, DPIS[0])
        machine.end()
        stop_display(xvfb)
        left = end_descendants(DEADLINE)
        if left:
            fail("processes %s could not be ended" % left)
    print("windows_installer_test %s: passed" % options.scenario)


if __name__ == "__main__":
    main()
