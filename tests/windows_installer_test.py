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
                            with exit code 2 and the older copy is whole;
                            once it is closed, the upgrade goes through
  uninstall_while_running   the same for the uninstaller (waited for with
                            _?=)
  chosen_folder             the older version in a folder of the user's:
                            the upgrade goes there, and nothing to Program
                            Files
  folder_that_cannot_be_made
                            /D= on a drive that does not exist, or below a
                            file: exit code 2, nothing installed
  per_user                  /CurrentUser: the user's Programs folder, HKCU
                            and the user's Start menu; the next install
                            stays there; uninstalled, nothing in HKCU or
                            HKLM, in either view
  both_architectures        the win64 and win32 installers one after the
                            other, in both orders: one copy each time

Wine reports every user as an administrator, so the install just for the
user is tested with /CurrentUser.  Every step has a deadline; the prefix's
wineserver and every process the test started end before it returns.

Usage: windows_installer_test.py SCENARIO --prefix DIR [--installer EXE
  --bits 64|32 --probe PROBE --version V [--older EXE --older-version V]
  [--other EXE]]
"""
import argparse
import os
import pwd
import shutil
import subprocess
import sys
import time

from test_processes import adopt_orphans, descendants, end_descendants

DEADLINE = 120
REPORT = "Enter grade 1: Enter grade 2: Enter grade 3: The average grade is: 84.00 B\n"
ENTRY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\grade-average"
VENDOR = r"Software\The grade-average authors"
PUBLISHER = "The grade-average authors"
PROGRAM_FILES = {"64": r"C:\Program Files\Grade Average",
                 "32": r"C:\Program Files (x86)\Grade Average"}
USER_FOLDER = r"C:\users\%s\AppData\Local\Programs\Grade Average"
CHOSEN_FOLDER = r"C:\Grades of my own\Grade Average"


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


def reap_orphans():
    """Reaps what the prefix's processes leave to this one (a subreaper)."""
    try:
        while os.waitpid(-1, os.WNOHANG)[0] > 0:
            pass
    except ChildProcessError:
        pass


def fail(what):
    print("windows_installer_test: " + what, file=sys.stderr)
    sys.exit(1)


class Machine:
    """A Wine prefix, seen as a user's Windows machine."""

    def __init__(self, prefix, probe):
        self.prefix = os.path.abspath(prefix)
        self.probe = probe
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=")
        self.env.pop("DISPLAY", None)
        self.user = pwd.getpwuid(os.getuid()).pw_name
        self.kept = set()  # the processes of a program the test holds open

    def wine(self, *arguments, stdin=b""):
        """Runs a Windows command and waits for it; (exit code, output).
        The output goes through a file, not a pipe: a program that Wine
        starts on the way (explorer.exe for a message box) inherits it and
        would hold a pipe open long after the command has ended."""
        with open(self.prefix + ".output", "w+b") as output:
            try:
                run = subprocess.run([shutil.which("wine"), *arguments], env=self.env,
                                     input=stdin, stdout=output, stderr=subprocess.DEVNULL,
                                     timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                fail("wine %s did not end within %d s" % (" ".join(arguments), DEADLINE))
            output.seek(0)
            text = output.read()
        os.remove(self.prefix + ".output")
        return run.returncode, text.decode(errors="replace").replace("\r\n", "\n")

    def start(self):
        """Starts the prefix's wineserver and services once, with nothing
        of theirs on the test's pipes: each Windows command then takes a
        fraction of a second instead of a server's start and linger."""
        subprocess.run([shutil.which("wineserver"), "-p"], env=self.env, timeout=DEADLINE,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([shutil.which("wine"), "cmd", "/c", "exit"], env=self.env,
                       timeout=DEADLINE, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def settle(self):
        """Waits until no Windows program of the prefix runs but its
        services (an uninstaller started plainly runs on from a copy of
        itself after its first process has ended)."""
        end = time.monotonic() + DEADLINE
        while True:
            reap_orphans()
            running = [c for c in map(command_of, set(descendants()) - self.kept)
                       if c and os.path.basename(c[0].replace("\\", "/")).lower() not in SERVICES]
            if not running:
                return
            if time.monotonic() > end:
                fail("still running after %d s: %s" % (DEADLINE, running))
            time.sleep(0.1)

    def end(self):
        subprocess.run([shutil.which("wineserver"), "-k"], env=self.env, timeout=DEADLINE,
                       stderr=subprocess.DEVNULL)
        reap_orphans()

    def restart(self):
        status, _ = self.wine("wineboot", "-r")
        self.settle()
        if status != 0:
            fail("wineboot -r: status %d" % status)

    def unix(self, windows_path):
        """A Windows path on drive C, as a path on this machine."""
        return os.path.join(self.prefix, "drive_c", *windows_path[3:].split("\\"))

    def user_folder(self):
        return USER_FOLDER % self.user

    def keys(self):
        """Where the program's entry and the vendor key are, in either
        root and view, read through the registry API by the probe (one
        process, where reg.exe would take one per key and view):
        {"HKLM/64|KEY": {name: (type, data)}, ...}."""
        status, out = self.wine(self.probe, "keys", ENTRY, VENDOR)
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
        """Every file or folder in drive C with one of these names (in
        lower case), as Windows paths."""
        found = []
        drive = os.path.join(self.prefix, "drive_c")
        for folder, folders, files in os.walk(drive):
            for name in folders + files:
                if name.lower() in names:
                    found.append("C:\\" + os.path.relpath(os.path.join(folder, name), drive)
                                 .replace("/", "\\"))
        return sorted(found)

    def programs(self):
        return [p for p in self.files_named({"grade-average.exe"})]

    def shortcuts(self):
        return self.files_named({"grade average.lnk"})

    def left_in_temp(self):
        temp = self.unix(r"C:\users\%s\Temp" % self.user)
        return [n for n in os.listdir(temp) if n.lower().startswith("~nsu")] \
            if os.path.isdir(temp) else []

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
        status, out = self.wine(self.probe, "delete", ENTRY, VENDOR)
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
        for name in self.left_in_temp():
            shutil.rmtree(self.unix(r"C:\users\%s\Temp\%s" % (self.user, name)))
        if self.left():
            fail("the prefix could not be cleared: %s" % self.left())
        print("the prefix holds nothing of the program")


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


def uninstall_in_place(machine, folder, expect=0):
    """The uninstaller as a script runs it: in place, waited for."""
    status, _ = machine.wine(folder + r"\Uninstall.exe", "/S", *folder_words("_?=", folder))
    machine.settle()
    if status != expect:
        fail("Uninstall.exe /S _?=%s: exit code %d, not %d" % (folder, status, expect))


def uninstall_from_list(machine, entry):
    """The uninstaller as the installed-programs list runs it, from its
    QuietUninstallString."""
    command = entry["QuietUninstallString"][1]
    program, _, switches = command[1:].partition('"')
    status, _ = machine.wine(program, *switches.split())
    machine.settle()
    if status != 0:
        fail("%s: exit code %d" % (command, status))


def file_version(machine, probe, program):
    status, out = machine.wine(probe, "version", program)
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
    status, out = machine.wine(probe, "shortcut", links[0])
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
        "QuietUninstallString": ("REG_SZ", '"%s\\Uninstall.exe" /S' % folder),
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
    running.close()
    check_one_copy(machine, probe, new, folder)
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


def scenario_folder_that_cannot_be_made(machine, probe, new, **_):
    blocker = machine.unix(r"C:\a file")
    with open(blocker, "w") as f:
        f.write("not a folder\n")
    for folder in (r"Q:\Grade Average", r"C:\a file\Grade Average"):
        install(machine, new, *folder_words("/D=", folder), expect=2)
        if machine.left():
            fail("with /D=%s, this was installed: %s" % (folder, machine.left()))
        print("/D=%s: exit code 2, nothing installed" % folder)
    os.remove(blocker)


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario")
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--installer")
    parser.add_argument("--bits", choices=("64", "32"))
    parser.add_argument("--probe")
    parser.add_argument("--version")
    parser.add_argument("--older")
    parser.add_argument("--older-version")
    parser.add_argument("--other")
    options = parser.parse_args()
    for tool in ("wine", "wineserver"):
        if shutil.which(tool) is None:
            fail(tool + " is needed")
    adopt_orphans()
    machine = Machine(options.prefix, options.probe)
    try:
        if options.scenario == "prefix":
            shutil.rmtree(machine.prefix, ignore_errors=True)
            os.makedirs(machine.prefix)
            status, _ = machine.wine("wineboot", "--init")
            machine.settle()
            if status != 0:
                fail("wineboot --init: status %d" % status)
            print("a Wine prefix in %s" % machine.prefix)
            return
        run = globals().get("scenario_" + options.scenario)
        if run is None:
            fail("no scenario " + options.scenario)
        machine.start()
        machine.clear()
        new = Installer(options.installer, options.bits, options.version)
        older = Installer(options.older, options.bits, options.older_version)
        other = Installer(options.other, "32" if options.bits == "64" else "64", options.version)
        run(machine, options.probe, new=new, older=older, other=other)
    finally:
        machine.end()
        left = end_descendants(DEADLINE)
        if left:
            fail("processes %s could not be ended" % left)
    print("windows_installer_test %s: passed" % options.scenario)


if __name__ == "__main__":
    main()
