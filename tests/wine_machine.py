"""The Wine prefix as a user's Windows machine, for the installer's tests:
its registry, files, drives, processes and screen settings, each step with
a deadline; and the folders and facts the scenarios share."""
import os
import re
import pwd
import select
import shutil
import subprocess
import sys
import time

from expected_texts import expected_dialogue
from test_processes import descendants, reap_orphans


DEADLINE = 120
REPORT = expected_dialogue("84.00 B")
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



def ended(process, what):
    """The process's exit status once it has ended, which it must within the
    deadline."""
    try:
        return process.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        fail("%s did not end within %d s" % (what, DEADLINE))

def in_mounts_of_its_own():
    """Runs this process again, once, in a mount namespace of its own,
    where what it mounts is seen by it and what it starts alone, and goes
    with them; a user who is not root gets it in a user namespace of the
    user's own, with the capabilities to mount there."""
    if "GRADE_AVERAGE_OWN_MOUNTS" in os.environ:
        return
    room = ["unshare", "--mount", "--propagation", "private"]
    if os.getuid() != 0:
        room[1:1] = ["--user", "--map-current-user", "--keep-caps"]
    os.environ["GRADE_AVERAGE_OWN_MOUNTS"] = "1"
    os.execvp(room[0], room + ["--", sys.executable] + sys.argv)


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
            ended(self.serving, "the probe")
            self.serving.stdout.close()
            self.serving = None

    def make_prefix(self):
        """The prefix made afresh, for every scenario of the build to share."""
        shutil.rmtree(self.prefix, ignore_errors=True)
        os.makedirs(self.prefix)
        status, _ = self.wine("wineboot", "--init")
        self.settle()
        if status != 0:
            fail("wineboot --init: status %d" % status)
        # No window manager runs on the pages' display, and Wine waits 2 s
        # for one to withdraw each window it hides (a page, a message box,
        # at the end every window), unless it leaves the windows to itself,
        # unmanaged, as it then does.
        status, out = self.wine("reg", "add", r"HKCU\Software\Wine\X11 Driver",
                                "/v", "Managed", "/t", "REG_SZ", "/d", "N", "/f")
        if status != 0:
            fail("reg add Managed: status %d: %s" % (status, out))
        print("a Wine prefix in %s" % self.prefix)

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

    def __init__(self, machine, pages, read_only=False):
        self.machine = machine
        self.path = machine.prefix + "-drive-e"
        self.link = os.path.join(machine.prefix, "dosdevices", "e:")
        os.makedirs(self.path, exist_ok=True)
        options = "size=%d" % (pages * PAGE) + (",ro" if read_only else "")
        mount = subprocess.run(["mount", "-t", "tmpfs", "-o", options,
                                "grade-average-drive-e", self.path],
                               capture_output=True, timeout=DEADLINE)
        if mount.returncode != 0:
            fail("a drive of %d KiB could not be mounted: %s" % (pages * PAGE // 1024,
                                                                 mount.stderr.decode().strip()))
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(self.path, self.link)
        machine.drives["E"] = self.path
        print("drive E: holds %d KiB%s" % (pages * PAGE // 1024, ", read-only" if read_only else ""))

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
