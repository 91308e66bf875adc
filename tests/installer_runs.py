"""Runs of the installer and the uninstaller on the machine, and what a
copy installed must be, and leave behind when it goes."""
import hashlib
import os
import re
import shutil
import subprocess
import time
import types

import expected_texts
from test_processes import descendants
from wine_machine import DEADLINE, PUBLISHER, REPORT, SOURCE, ended, fail


def read_exit_codes():
    """The installer's exit codes from their table, read in place
    (cmake/installer-exit-codes.txt: CODE NAME RESPONSE MEANING), each as
    (code, name, winget's response)."""
    rows = []
    with open(os.path.join(SOURCE, "cmake", "installer-exit-codes.txt")) as f:
        for line in f:
            if re.match(r"[0-9]", line):
                code, name, response = line.split()[:3]
                rows.append((int(code), name, response))
    if len(rows) < 2:
        fail("cmake/installer-exit-codes.txt holds no table of exit codes")
    return rows


EXIT_CODES = read_exit_codes()
# Each code by its name, as the scenarios expect them: EXIT.PROGRAM_OPEN.
EXIT = types.SimpleNamespace(**{name: code for code, name, _ in EXIT_CODES})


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
        prompt = expected_texts.prompt(1).encode()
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
        ended(self.process, "the open program")
        self.process.stdout.close()
        self.machine.kept -= self.pids
        self.machine.settle()


class Held:
    """A named mutex, or a file open with every sharing or none, held by the
    probe (another installer, a viewer, a scanner) until released."""

    def __init__(self, machine, probe, *what):
        self.machine = machine
        before = set(descendants())
        self.process = subprocess.Popen([shutil.which("wine"), probe, "hold", *what],
                                        env=machine.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        seen = b""
        os.set_blocking(self.process.stdout.fileno(), False)
        end = time.monotonic() + DEADLINE
        while b"held" not in seen and self.process.poll() is None and time.monotonic() < end:
            seen += self.process.stdout.read() or b""
            time.sleep(0.05)
        if b"held" not in seen:
            fail("the probe did not hold %s within %d s: %r" % (" ".join(what), DEADLINE, seen))
        self.pids = set(descendants()) - before
        machine.kept |= self.pids
        print("held: %s" % " ".join(what))

    def release(self):
        self.process.stdin.close()
        ended(self.process, "the probe holding it")
        self.process.stdout.close()
        self.machine.kept -= self.pids
        self.machine.settle()


def at_once(machine, *runs):
    """Each run (an installer or uninstaller and its words) started at the
    same moment; their exit codes, once every one has ended."""
    processes = [subprocess.Popen([shutil.which("wine"), *run], env=machine.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL) for run in runs]
    statuses = [ended(process, " ".join(run)) for process, run in zip(processes, runs)]
    machine.settle()
    return statuses


def one_over_another(machine, probe, first, second, first_folder, second_folder):
    """`first` installed, then `second` over it: one copy each time, and
    once uninstalled as the installed-programs list does it, nothing left."""
    install(machine, first)
    check_one_copy(machine, probe, first, first_folder)
    install(machine, second)
    entry = check_one_copy(machine, probe, second, second_folder)
    uninstall_from_list(machine, entry)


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
