#!/usr/bin/env python3
"""The Windows installer under Wine, in a Wine prefix of the test's own with
Wine's menu builder off, as a user or a script meets it:

  - it installs silently (/S) into Program Files\\Grade Average (the 32-bit
    installer, on 64-bit Windows, into Program Files (x86));
  - the Start-menu shortcut "Grade Average" starts the installed program;
  - the installed programs list it with its version, publisher, icon and
    uninstaller;
  - the installed program gives the report for piped grades;
  - installed again over itself, it leaves one program and one entry;
  - it uninstalls silently, and nothing of it is left: no folder, no
    shortcut, no registry key.

Every step has a deadline, and the prefix's wineserver and every process
the test started are ended before it returns.

Usage: windows_installer_test.py INSTALLER 64|32 PROBE VERSION PREFIX_DIR
(PROBE is the tests' windows_probe.exe; needs wine, and wine32 for 32 bits)
"""
import os
import shutil
import subprocess
import sys

from test_processes import adopt_orphans, end_descendants

DEADLINE = 120
REPORT = "Enter grade 1: Enter grade 2: Enter grade 3: The average grade is: 84.00 B\r\n"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\grade-average"
VENDOR_KEY = r"HKLM\Software\The grade-average authors"
FOLDERS = {"64": r"C:\Program Files\Grade Average", "32": r"C:\Program Files (x86)\Grade Average"}


def fail(what):
    print("windows_installer_test: " + what, file=sys.stderr)
    sys.exit(1)


def wine(env, *arguments, stdin=b""):
    try:
        run = subprocess.run([shutil.which("wine"), *arguments], env=env, input=stdin,
                             capture_output=True, timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        fail("wine %s did not end within %d s" % (" ".join(arguments), DEADLINE))
    return run.returncode, run.stdout.decode(errors="replace").replace("\r\n", "\n")


def settle(env):
    """Waits until every Windows process of the prefix has ended (an NSIS
    uninstaller runs on from a copy of itself after its first process ends)."""
    try:
        subprocess.run([shutil.which("wineserver"), "-w"], env=env, timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        fail("the prefix's processes did not end within %d s" % DEADLINE)


def registry(env, key):
    """The key's values as {name: data}, in both registry views (the
    installer is a 32-bit program); None where the key is not there."""
    values = None
    for view in ("/reg:32", "/reg:64"):
        status, out = wine(env, "reg", "query", key, view)
        if status == 0:
            values = values or {}
            for line in out.splitlines():
                parts = line.strip().split(None, 2)
                if len(parts) == 3 and parts[1].startswith("REG_"):
                    values[parts[0]] = parts[2]
    return values


def unix_path(prefix, windows_path):
    return os.path.join(prefix, "drive_c", *windows_path[3:].split("\\"))


def shortcuts(prefix):
    """Every "Grade Average.lnk" in the prefix, as a Unix path."""
    found = []
    for folder, _, files in os.walk(os.path.join(prefix, "drive_c")):
        found += [os.path.join(folder, f) for f in files if f.lower() == "grade average.lnk"]
    return found


def windows_path_of(prefix, path):
    return "C:\\" + os.path.relpath(path, os.path.join(prefix, "drive_c")).replace("/", "\\")


def check_installed(env, prefix, probe, version, folder):
    program = folder + "\\grade-average.exe"
    if not os.path.isfile(unix_path(prefix, program)):
        fail("no program at " + program)
    links = shortcuts(prefix)
    if len(links) != 1:
        fail("%d Start-menu shortcuts \"Grade Average\": %s" % (len(links), links))
    if "/Start Menu/Programs/" not in links[0]:
        fail("the shortcut is not in the Start menu: " + links[0])
    status, out = wine(env, probe, "shortcut", windows_path_of(prefix, links[0]))
    if status != 0 or out.strip().lower() != "target=" + program.lower():
        fail("the shortcut starts %r (status %d), not %s" % (out.strip(), status, program))
    print("the shortcut %s starts %s" % (windows_path_of(prefix, links[0]), program))

    entry = registry(env, UNINSTALL_KEY)
    wanted = {"DisplayName": "Grade Average", "DisplayVersion": version,
              "Publisher": "The grade-average authors", "DisplayIcon": program,
              "UninstallString": '"%s\\Uninstall.exe"' % folder}
    if entry is None or any(entry.get(k) != v for k, v in wanted.items()):
        fail("the installed programs' entry is %s, not %s" % (entry, wanted))
    print("the installed programs' entry: " + ", ".join("%s=%s" % kv for kv in wanted.items()))

    status, out = wine(env, program, stdin=b"90 85 77\n")
    if not out.startswith(REPORT.replace("\r\n", "\n")):
        fail("the installed program said %r (status %d)" % (out, status))
    print("the installed program: " + out.splitlines()[0])


def main():
    installer, bits, probe, version, prefix = sys.argv[1:6]
    folder = FOLDERS[bits]
    prefix = os.path.abspath(prefix)
    for tool in ("wine", "wineserver"):
        if shutil.which(tool) is None:
            fail(tool + " is needed")
    adopt_orphans()
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(prefix)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=")
    env.pop("DISPLAY", None)
    try:
        status, _ = wine(env, "wineboot", "--init")
        settle(env)
        if status != 0:
            fail("wineboot --init: status %d" % status)

        for attempt in ("installed", "installed again over itself"):
            status, _ = wine(env, installer, "/S")
            settle(env)
            if status != 0:
                fail("the installer /S: status %d" % status)
            print(attempt + ":")
            check_installed(env, prefix, probe, version, folder)

        status, _ = wine(env, folder + r"\Uninstall.exe", "/S")
        settle(env)
        if status != 0:
            fail("the uninstaller /S: status %d" % status)
        left = [p for p in (unix_path(prefix, folder),) if os.path.exists(p)] + shortcuts(prefix)
        left += [k for k in (UNINSTALL_KEY, VENDOR_KEY) if registry(env, k) is not None]
        menu = os.path.join(prefix, "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs")
        left += [os.path.join(menu, f) for f in os.listdir(menu) if "grade" in f.lower()] \
            if os.path.isdir(menu) else []
        if left:
            fail("uninstalled, this is left: %s" % left)
        print("uninstalled silently: no folder, shortcut or registry key is left")
    finally:
        subprocess.run([shutil.which("wineserver"), "-k"], env=env, timeout=DEADLINE,
                       stderr=subprocess.DEVNULL)
        left = end_descendants(DEADLINE)
        if left:
            fail("processes %s could not be ended" % left)
    print("windows_installer_test: passed")


if __name__ == "__main__":
    main()
