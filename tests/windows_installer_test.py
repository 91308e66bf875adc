#!/usr/bin/env python3
"""The Windows installer under Wine, in every state a user's machine is in.

Each scenario is one CTest test; all of them share one Wine prefix per
build (made by the scenario "prefix"), and each starts by clearing from it
whatever an earlier one left, then checks that nothing is there.  Each is
a function below, declared by @scenario, its docstring saying what it
tries; --list names them for CMake, and --describe says what each tries.
The pages_ scenarios run on a virtual display, page by page as a user
clicks through them (the windows read and driven from outside through the
Windows API, by the probe; on every page and in every box, each text fits
its control).

Wine reports every user as an administrator, so the install just for the
user is tested with /CurrentUser.  Every step has a deadline; the prefix's
wineserver and every process the test started end before it returns.

Usage: windows_installer_test.py SCENARIO --prefix DIR [--installer EXE
  --bits 64|32 --probe PROBE --version V [--older EXE --older-version V]
  [--other EXE] [--signed EXE --certificate PEM] [--winget DIR --release-url URL]]
       windows_installer_test.py --list [--bits 64|32]
         the scenarios that a build of those bits runs, one a line:
         NAME|what it needs|what of the build it uses
       windows_installer_test.py --describe
         each scenario, and what it tries

The machine is tests/wine_machine.py, the runs of the installer
tests/installer_runs.py, its pages tests/installer_screen.py, winget's
rules tests/winget_rules.py; this file is the scenarios.
"""
import argparse
import hashlib
import inspect
import os
import re
import shutil
import sys
import time

from test_processes import adopt_orphans, descendants, end_descendants
from virtual_display import start_display, stop_display
from wine_machine import (CHOSEN_FOLDER, DEADLINE, ENTRY, Machine, PROGRAM_FILES, in_mounts_of_its_own,
    SMALL_DRIVE_FOLDER, SmallDrive, TYPED_FOLDER, TYPED_FOLDER_ABOVE, command_of, fail, pages,
    set_dpi, set_temp, sizes_of_copy, write_dpi)
from installer_runs import (EXIT, EXIT_CODES, Held, Installer, Running, at_once, check_nothing_left, check_one_copy,
    folder_words, install, one_over_another, signature_verifies, snapshot, uninstall_from_list,
    uninstall_in_place)
from installer_screen import (CONTROLS, Started, at_folder, cancelled, check_frame, check_side_picture,
    check_unbroken, ends_plainly, expect_text, message_box, page, press, refused,
    side_picture_shown, through_licence, through_mode, through_welcome, title_of, type_folder,
    wait_for, welcome_heading)
from winget_rules import read_manifests, winget_line



# Every scenario, by its name: each declared where it is written, by
# @scenario, with what it needs besides Wine (a program, or python3-MODULE
# for a Python module, named as its Debian package), whether it runs only
# in a 64-bit build, and whether it mounts a drive (in a mount namespace of
# its own).  What it uses are its parameters, named as main's `made` names
# them: --list prints those of the build (older, other, signed, winget),
# for tests/CMakeLists.txt to make them, and main passes each scenario
# only what it names.
SCENARIOS = {}
BUILT_FOR_SCENARIOS = ("older", "other", "signed", "winget")


class Scenario:
    def __init__(self, run, needs, only_in_64_bit_builds, own_mounts):
        self.run = run
        self.needs = needs
        self.only_in_64_bit_builds = only_in_64_bit_builds
        self.own_mounts = own_mounts
        self.parameters = list(inspect.signature(run).parameters)
        self.uses = [name for name in self.parameters if name in BUILT_FOR_SCENARIOS]


def scenario(*needs, only_in_64_bit_builds=False, own_mounts=False):
    def declare(run):
        SCENARIOS[run.__name__[len("scenario_"):]] = Scenario(run, needs, only_in_64_bit_builds,
                                                               own_mounts)
        return run
    return declare


@scenario()
def scenario_install_uninstall(machine, probe, new):
    """Installed silently, and again over itself: the program, its shortcut,
    its entry (every value typed as Windows documents it, in the installer's
    own registry view); uninstalled as the installed-programs list does it;
    after a restart nothing is left, in %TEMP% neither."""
    folder = PROGRAM_FILES[new.bits]
    one_over_another(machine, probe, new, new, folder, folder)
    check_nothing_left(machine)


@scenario()
def scenario_upgrade(machine, probe, new, older):
    """An older version, then this one: one copy."""
    folder = PROGRAM_FILES[new.bits]
    one_over_another(machine, probe, older, new, folder, folder)
    check_nothing_left(machine)


@scenario()
def scenario_upgrade_while_running(machine, probe, new, older):
    """The older program open: the installer stops with exit code 2 and the
    older copy is whole, and makes no folder given with /D=; once it is
    closed, the upgrade goes through."""
    folder = PROGRAM_FILES[new.bits]
    install(machine, older)
    running = Running(machine, folder + r"\grade-average.exe")
    install(machine, new, expect=EXIT.PROGRAM_OPEN)
    print("the installer stopped with exit code 2 while the program was open")
    # A folder of its own choosing is not made either.
    install(machine, new, *folder_words("/D=", TYPED_FOLDER), expect=EXIT.PROGRAM_OPEN)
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


@scenario()
def scenario_file_held_open(machine, probe, new, older):
    """The copy before's README.txt held open by another program, without
    and with sharing: exit code 2 from the installer and the uninstaller,
    the copy before whole.

    A file of the copy before other than the program (its README.txt)
    held open by another program, without sharing and with every sharing:
    the upgrade stops with 2 before anything changes, and so does the
    uninstall; once the file is free, the upgrade goes through."""
    folder = PROGRAM_FILES[new.bits]
    install(machine, older)
    before = snapshot(machine, folder)
    for sharing in ("exclusive", "shared"):
        held = Held(machine, probe, "file", folder + r"\README.txt", sharing)
        install(machine, new, expect=EXIT.PROGRAM_OPEN)
        uninstall_in_place(machine, folder, expect=EXIT.PROGRAM_OPEN)
        held.release()
        if snapshot(machine, folder) != before:
            fail("with README.txt held open (%s), the copy before was changed" % sharing)
        print("README.txt held open (%s): the upgrade and the uninstall stopped with 2, "
              "the copy before whole" % sharing)
    install(machine, new)
    entry = check_one_copy(machine, probe, new, folder)
    uninstall_from_list(machine, entry)
    check_nothing_left(machine)


@scenario()
def scenario_uninstall_while_running(machine, probe, new):
    """The same for the uninstaller (waited for with _?=, and run plainly,
    after which a restart leaves nothing in %TEMP%)."""
    folder = PROGRAM_FILES[new.bits]
    install(machine, new)
    running = Running(machine, folder + r"\grade-average.exe")
    uninstall_in_place(machine, folder, expect=EXIT.PROGRAM_OPEN)
    print("the uninstaller stopped with exit code 2 while the program was open")
    uninstall_from_list(machine, machine.entries()["HKLM/" + new.bits], expect=EXIT.PROGRAM_OPEN)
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


@scenario()
def scenario_one_at_a_time(machine, probe, new, older):
    """While another install holds the lock: 9 from the installer and the
    uninstaller, nothing changed; two installs at once, and across scopes: 0
    or 9 each, one copy.

    While another install or uninstall holds the machine's lock, the
    installer and the uninstaller end at once with 9 and change nothing.
    Two installs started together over an older copy, and two across
    scopes: each ends with 0 or 9, one of them 0, and the machine holds one
    whole copy and one entry."""
    folder = PROGRAM_FILES[new.bits]
    install(machine, older)
    before = snapshot(machine, folder)
    held = Held(machine, probe, "mutex", r"Global\grade-average-setup")
    install(machine, new, expect=EXIT.ALREADY_RUNNING)
    install(machine, new, "/CurrentUser", expect=EXIT.ALREADY_RUNNING)
    uninstall_in_place(machine, folder, expect=EXIT.ALREADY_RUNNING)
    held.release()
    if snapshot(machine, folder) != before:
        fail("refused with 9, the installer or uninstaller changed what was there")
    print("while another held the lock: the installer, just for me too, and the uninstaller "
          "ended with 9, nothing changed")
    # Another run of this user's that is making its plug-ins folder holds
    # the file in %TEMP% that keeps two from making theirs at once: 9, at
    # once.  Left behind, as by a run that was killed, the file is taken
    # (and goes: nothing is left at the end).
    lock = r"C:\users\%s\Temp\grade-average-setup.lock" % machine.user
    with open(machine.unix(lock), "w"):
        pass
    held = Held(machine, probe, "file", lock, "exclusive")
    install(machine, new, expect=EXIT.ALREADY_RUNNING)
    held.release()
    if snapshot(machine, folder) != before:
        fail("refused with 9 at the start, the installer changed what was there")
    print("while another run of the user's made its plug-ins folder: 9, nothing changed")
    for second in ([], ["/CurrentUser"]):
        statuses = at_once(machine, [new.path, "/S"], [new.path, "/S", *second])
        if sorted(statuses) not in ([0, 0], [0, EXIT.ALREADY_RUNNING]):
            fail("two installs at once (/S, /S %s): exit codes %s" % (" ".join(second), statuses))
        root = next(iter(machine.entries()), "HKLM/").split("/")[0]
        where = folder if root == "HKLM" else machine.user_folder()
        entry = check_one_copy(machine, probe, new, where, root=root)
        print("two installs at once (/S, /S %s): exit codes %s, one copy" % (" ".join(second),
                                                                         statuses))
        uninstall_from_list(machine, entry)
        install(machine, older)
    machine.clear()
    check_nothing_left(machine)


def cut_short(machine, folder, moved_back=(), entry_gone=True):
    """What an install killed half way leaves: the files named moved back
    into its staging folder, and with entry_gone its entry and shortcuts
    not yet written."""
    staging = folder + r"\~Grade Average setup"
    os.makedirs(machine.unix(staging), exist_ok=True)
    for name in moved_back:
        os.rename(machine.unix(folder + "\\" + name), machine.unix(staging + "\\" + name))
    if entry_gone:
        status, out = machine.ask("delete", ENTRY)
        if status != 0:
            fail("windows_probe delete: status %d: %s" % (status, out))
        for link in machine.shortcuts():
            os.remove(machine.unix(link))
            menu = os.path.dirname(machine.unix(link))
            for other in os.listdir(menu):
                os.remove(os.path.join(menu, other))
            os.rmdir(menu)


@scenario()
def scenario_leftovers_of_a_run_cut_short(machine, probe, new, older):
    """What an install killed at each stage leaves (staging written, the
    copy before half removed, moved into place with no entry, half moved),
    made as it would be: the next install ends with 0, one copy, one entry;
    just for the user too.

    What an install killed at each stage leaves, made as it would be:
    its staging folder beside the copy before; the copy before half
    removed by its uninstaller; the new copy moved into place with no
    entry yet, whole or half moved, and the next install just for the
    user.  The next install ends with 0 and leaves one copy and one
    entry each time."""
    folder = PROGRAM_FILES[new.bits]
    stages = (
        ("staging written", older, lambda: shutil.copytree(
            machine.unix(folder), machine.unix(folder + r"\~Grade Average setup"))),
        ("the copy before half removed", older, lambda: (
            shutil.copytree(machine.unix(folder), machine.unix(folder + r"\~Grade Average setup")),
            os.remove(machine.unix(folder + r"\grade-average.exe")))),
        ("moved into place, no entry", new, lambda: cut_short(machine, folder)),
        ("half moved into place, no entry", new,
         lambda: cut_short(machine, folder, ("Uninstall.exe", "README.txt"))),
    )
    for stage, first, leave in stages:
        install(machine, first)
        leave()
        install(machine, new)
        entry = check_one_copy(machine, probe, new, folder)
        print("cut short at %s: the next install ended with 0, one copy" % stage)
        uninstall_from_list(machine, entry)
        check_nothing_left(machine, after_restart_too=False)
    # Left in Program Files, then installed just for the user: the copy
    # left behind goes.
    install(machine, new)
    cut_short(machine, folder)
    install(machine, new, "/CurrentUser")
    entry = check_one_copy(machine, probe, new, machine.user_folder(), root="HKCU")
    if os.path.exists(machine.unix(folder)):
        fail("installed just for the user, the copy cut short is left in %s" % folder)
    print("cut short in %s, then installed just for the user: one copy" % folder)
    uninstall_from_list(machine, entry)
    check_nothing_left(machine)


@scenario()
def scenario_chosen_folder(machine, probe, new, older):
    """The older version in a folder of the user's: the upgrade goes there,
    and nothing to Program Files."""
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


@scenario()
def scenario_folder_with_dots(machine, probe, new):
    """/D=C:\\New\\..\\Grade Average: installed in C:\\Grade Average,
    C:\\New never made.

    /D= with a `..` in it: the folder it means, made canonical before
    anything is made or recorded, so that the folder the `..` climbs out of
    is never made, and the uninstall leaves nothing."""
    climbed = r"C:\New"
    install(machine, new, *folder_words("/D=", climbed + r"\..\Grade Average"))
    entry = check_one_copy(machine, probe, new, r"C:\Grade Average")
    if os.path.exists(machine.unix(climbed)):
        fail("the install made %s, which the folder only climbs out of" % climbed)
    uninstall_from_list(machine, entry)
    check_nothing_left(machine)
    print("/D=%s\\..\\Grade Average: installed in C:\\Grade Average, %s never made"
          % (climbed, climbed))


@scenario()
def scenario_installed_again_before_the_restart(machine, probe, new):
    """Uninstalled in place, installed again into the same folder, then a
    restart: the copy and its uninstaller are whole.

    Uninstalled in place, as winget does, and installed again into the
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


@scenario()
def scenario_folder_that_cannot_be_made(machine, probe, new):
    """/D= on a drive that does not exist, below a file, or too long for
    Windows (310 characters): exit code 3, nothing installed."""
    blocker = machine.unix(r"C:\a file")
    with open(blocker, "w") as f:
        f.write("not a folder\n")
    # Past Windows' MAX_PATH once the program is in its staging folder.
    too_long = "C:\\Long" + ("\\" + "x" * 100) * 3
    for folder in (r"Q:\Grade Average", r"C:\a file\Grade Average", too_long):
        install(machine, new, *folder_words("/D=", folder), expect=EXIT.FOLDER_UNUSABLE)
        if machine.left():
            fail("with /D=%s, this was installed: %s" % (folder, machine.left()))
        print("/D=%s: exit code 3, nothing installed" % folder)
    os.remove(blocker)


@scenario()
def scenario_uninstaller_not_its_own(machine, probe, new):
    """The copy installed before has an uninstaller that is another
    program's: never run, exit code 3, that copy whole.

    The installed copy's uninstaller replaced by another program's (the
    probe, which records that it ran): it is never run, and nothing is
    replaced in that folder; exit code 3, that copy whole."""
    folder = PROGRAM_FILES[new.bits]
    install(machine, new)
    shutil.copyfile(probe, machine.unix(folder + r"\Uninstall.exe"))
    before = snapshot(machine, folder)
    install(machine, new, expect=EXIT.FOLDER_UNUSABLE)
    if snapshot(machine, folder) != before:
        fail("the folder whose uninstaller is another program's was changed: %s" % machine.left())
    if os.path.exists(machine.unix(folder + r"\ran.txt")):
        fail("the other program's uninstaller was run")
    print("an uninstaller not Grade Average's: never run, exit code 3, that copy whole")
    machine.clear()
    check_nothing_left(machine)


@scenario()
def scenario_folder_now_another_programs(machine, probe, new):
    """The folder of a copy deleted by hand and given to another program:
    the install goes to Program Files, that folder untouched and its
    uninstaller never run; /D= there: exit code 3.

    A copy installed in a folder of the user's choosing, the folder then
    deleted by hand and given to another program (its own README.txt,
    LICENSE.txt, and an uninstaller that records that it ran, or none): a
    plain install follows the stale entry nowhere, installs as if no copy
    were there, and neither changes nor runs anything of that folder's;
    told to install there, it refuses with 3."""
    tool = r"C:\Apps\Tool"
    for uninstaller in (True, False):
        install(machine, new, *folder_words("/D=", tool))
        shutil.rmtree(machine.unix(tool))
        os.makedirs(machine.unix(tool))
        for name in ("other.exe", "README.txt", "LICENSE.txt"):
            with open(machine.unix(tool + "\\" + name), "w") as f:
                f.write("another program's %s\n" % name)
        if uninstaller:
            shutil.copyfile(probe, machine.unix(tool + r"\Uninstall.exe"))
        before = snapshot(machine, tool)[2]
        install(machine, new, *folder_words("/D=", tool), expect=EXIT.FOLDER_UNUSABLE)
        install(machine, new)
        entry = check_one_copy(machine, probe, new, PROGRAM_FILES[new.bits])
        if snapshot(machine, tool)[2] != before:
            fail("the other program's folder %s was changed" % tool)
        if os.path.exists(machine.unix(tool + r"\ran.txt")):
            fail("the other program's uninstaller in %s was run" % tool)
        print("%s now another program's (%s uninstaller): installed in %s, that folder "
              "untouched" % (tool, "with its" if uninstaller else "without an", PROGRAM_FILES[new.bits]))
        uninstall_from_list(machine, entry)
        shutil.rmtree(machine.unix(r"C:\Apps"))
        check_nothing_left(machine)


@scenario("unshare", "mount", "umount", own_mounts=True)
def scenario_disk_full(machine, probe, new, older):
    """An upgrade onto a small drive (a tmpfs in the test's own mount
    namespace) that fills up while the program is written, then while the
    uninstaller is; %TEMP% read-only, nearly full, and too full for the copy
    before's uninstaller: exit code 7, the copy before whole, nothing left;
    with room, it goes through.

    The disk fills up while the program is written, then while the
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
        install(machine, new, *folder_words("/D=", SMALL_DRIVE_FOLDER), expect=EXIT.NOT_WRITTEN)
        if drive.holds():
            fail("the disk full while %s was written, this is left on it: %s" % (what, drive.holds()))
        if machine.in_temp() != temp:
            fail("the failed install left in %%TEMP%%: %s" % sorted(set(machine.in_temp()) - set(temp)))
        check_one_copy(machine, probe, older, folder)
        print("the disk full while %s was written: exit code 7, the copy before whole, "
              "nothing left" % what)
        drive.remove()
    # The folder for temporary files read-only; with a few pages free,
    # before NSIS unpacks its first plug-in there; with room for the
    # installer's own files but not for the uninstaller of the copy
    # before to run: 7 each time, not NSIS's own 2 or the script's 6.
    # The last: room for the new copy's files, the plug-ins (System,
    # UserInfo, nsDialogs: 14 pages at most) and the copy before's
    # uninstaller, with 8 pages to spare, fewer than the 16 that the
    # installer asks for before it runs that uninstaller.
    files = sum(pages(n) for n in size.values()) + pages(size["Uninstall.exe"]) + 14 + 8
    for room, read_only, what in ((16, True, "read-only"), (4, False, "4 pages free"),
                                  (files, False, "room for the files, not for the uninstaller "
                                   "of the copy before to run")):
        drive = SmallDrive(machine, room, read_only)
        set_temp(machine, "E:\\")
        try:
            install(machine, new, expect=EXIT.NOT_WRITTEN)
        finally:
            set_temp(machine, None)
        if drive.holds():
            fail("the folder for temporary files %s, this is left in it: %s" % (what, drive.holds()))
        check_one_copy(machine, probe, older, folder)
        print("the folder for temporary files %s: exit code 7, the copy before whole" % what)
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


@scenario("Xvfb", "xdotool", "unshare", "mount", "umount", own_mounts=True)
def scenario_pages_disk_full(machine, probe, new, older):
    """A folder on no drive, one of the user's, and one on a drive without
    room: Install says why, and the page stays; the disk full while the
    uninstaller is written: the box names it, Retry asks again, Cancel ends
    on a page that says so and that the copy before is still installed: exit
    code 7, that copy whole, nothing left.

    Clicked: the disk fills up while the uninstaller is written.  The box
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
    press(machine, page(machine, "Grade Average is installed already", CONTROLS["CUSTOM_PAGE_TEXT"]), "Next >")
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
    ends_plainly(machine, "Grade Average was not installed", CONTROLS["PAGE_TEXT"], "Finish",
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


@scenario()
def scenario_copied_uninstaller(machine, probe, new):
    """The uninstaller copied with the folder, run there plainly or with _?=
    naming another folder: exit code 8, nothing changed.

    An Uninstall.exe copied with the program's folder, and run there:
    it changes nothing, not the copy installed, nor the folder it is in,
    nor the folder _?= names, the installed copy's included; exit code 8."""
    folder = PROGRAM_FILES[new.bits]
    install(machine, new)
    backup, elsewhere = r"C:\Backup\Grade Average", r"C:\Elsewhere"
    shutil.copytree(machine.unix(folder), machine.unix(backup))
    os.makedirs(machine.unix(elsewhere))
    with open(machine.unix(elsewhere + r"\README.txt"), "w") as f:
        f.write("a file of the user's\n")
    before = snapshot(machine, folder, backup, elsewhere)
    for words in (folder_words("_?=", elsewhere), folder_words("_?=", backup),
                  folder_words("_?=", folder), []):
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


@scenario()
def scenario_occupied_folder(machine, probe, new):
    """A folder holding a file or folder of the user's, the Windows folder,
    a drive's top, Program Files itself: exit code 3, nothing touched; a
    file of the user's in a copy's own folder stays through an upgrade and
    uninstall.

    A folder that holds files of the user's, and the folders of Windows:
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
        install(machine, new, *folder_words("/D=", mine), expect=EXIT.FOLDER_UNUSABLE)
        if snapshot(machine, mine) != before or machine.left():
            fail("with /D=%s holding a %s %s, this changed: %s" % (mine, make, name, machine.left()))
        print("/D=%s holding a %s %s of the user's: exit code 3, nothing touched" % (mine, make, name))
        shutil.rmtree(machine.unix(mine))
    windows_folders = [r"C:\windows", r"C:\windows\Grade Average", "C:\\",
                       PROGRAM_FILES[new.bits].rsplit("\\", 1)[0]]
    for folder in windows_folders:
        install(machine, new, *folder_words("/D=", folder), expect=EXIT.FOLDER_UNUSABLE)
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


@scenario()
def scenario_bad_command_lines(machine, probe, new):
    """/D= not last, /D= twice, /CurrentUser with /AllUsers (the uninstaller
    too): exit code 3, nothing changed.

    A command line that cannot mean what it says: exit code 3, nothing
    changed."""
    for words in ([r"/D=C:\NotLast", "/CurrentUser"], [r"/D=C:\DA", r"/D=C:\DB"],
                  ["/CurrentUser", "/AllUsers"]):
        install(machine, new, *words, expect=EXIT.FOLDER_UNUSABLE)
        made = [p for p in (r"C:\NotLast", r"C:\DA", r"C:\NotLast CurrentUser",
                            r"C:\DA D=C") if os.path.exists(machine.unix(p))]
        if machine.left() or made:
            fail("/S %s installed: %s" % (" ".join(words), machine.left() + made))
        print("/S %s: exit code 3, nothing changed" % " ".join(words))
    folder = PROGRAM_FILES[new.bits]
    install(machine, new)
    before = snapshot(machine, folder)
    uninstall_in_place(machine, folder, "/CurrentUser", "/AllUsers", expect=EXIT.FOLDER_UNUSABLE)
    if snapshot(machine, folder) != before:
        fail("the uninstaller with /CurrentUser /AllUsers changed what was there")
    print("the uninstaller with /CurrentUser /AllUsers: exit code 3, nothing changed")
    uninstall_in_place(machine, folder)
    check_nothing_left(machine)


@scenario(only_in_64_bit_builds=True)
def scenario_on_32_bit_windows(machine, probe, new):
    """The 64-bit installer on 32-bit Windows (a prefix of its own, for the
    shared one is 64-bit): exit code 5, nothing installed."""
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
        if status != EXIT.OTHER_WINDOWS:
            fail("the 64-bit installer on 32-bit Windows: exit code %d, not %d"
                 % (status, EXIT.OTHER_WINDOWS))
        if windows32.files_named({"grade-average.exe", "grade average"}):
            fail("on 32-bit Windows, this was installed: %s"
                 % windows32.files_named({"grade-average.exe", "grade average"}))
        print("the 64-bit installer on 32-bit Windows: exit code 5, nothing installed")
    finally:
        windows32.end()
        shutil.rmtree(windows32.prefix, ignore_errors=True)


@scenario()
def scenario_per_user(machine, probe, new):
    """/CurrentUser: the user's Programs folder, HKCU and the user's Start
    menu; the next install stays there; uninstalled, nothing in HKCU or
    HKLM, in either view."""
    folder = machine.user_folder()
    install(machine, new, "/CurrentUser")
    check_one_copy(machine, probe, new, folder, root="HKCU")
    # Installed again with no choice, it stays the user's.
    install(machine, new)
    entry = check_one_copy(machine, probe, new, folder, root="HKCU")
    uninstall_from_list(machine, entry)
    check_nothing_left(machine)


@scenario(only_in_64_bit_builds=True)
def scenario_both_architectures(machine, probe, new, other):
    """The win64 and win32 installers one after the other, in both orders:
    one copy each time."""
    for first, second in ((new, other), (other, new)):
        one_over_another(machine, probe, first, second,
                         PROGRAM_FILES[first.bits], PROGRAM_FILES[second.bits])
        print("win%s, then win%s: one copy" % (first.bits, second.bits))
        check_nothing_left(machine, after_restart_too=False)


@scenario("Xvfb", "xdotool")
def scenario_pages_install_uninstall(machine, probe, new):
    """Welcome (the project's side picture), licence, for whom (each
    choice's folder whole below it), folder, finish (the folder whole on its
    line; the README handed to the desktop); then the uninstaller's pages."""
    folder = PROGRAM_FILES[new.bits]
    installer = Started(machine, new.path)
    through_welcome(machine, new)
    through_licence(machine, new)
    through_mode(machine, new)
    press(machine, at_folder(machine, new, folder), "Install")
    window = page(machine, "Grade Average is installed", CONTROLS["PAGE_TEXT"], "Show the README")
    check_frame(window, new, "Setup")
    expect_text(window, "Grade Average %s (%s-bit) is installed in\n%s\n" % (
        new.version, new.bits, folder), "Start menu", "Click Finish to close this window.")
    check_unbroken(window, window.control(ident=CONTROLS["PAGE_TEXT"]), folder)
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
    window = page(machine, "Uninstall Grade Average %s (%s-bit)" % (new.version, new.bits), CONTROLS["UNINSTALL_FOLDER"])
    check_frame(window, new, "Uninstall")
    if window.control(ident=CONTROLS["UNINSTALL_FOLDER"])["text"] != folder:
        fail("the uninstaller shows %r, not %r" % (window.control(ident=CONTROLS["UNINSTALL_FOLDER"])["text"], folder))
    press(machine, window, "Uninstall")
    window = page(machine, "Grade Average is uninstalled", CONTROLS["PAGE_TEXT"])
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


@scenario("Xvfb", "xdotool")
def scenario_pages_cancelled(machine, probe, new):
    """Cancel on every page of the installer, and on the uninstaller's: exit
    code 1, nothing left, after a restart neither, and no folder typed on
    the folder page made."""
    folder = PROGRAM_FILES[new.bits]
    temp = machine.in_temp()
    walk = [through_welcome, through_licence, through_mode]
    for cancel_at in ("welcome", "licence", "mode", "folder", "a folder typed"):
        installer = Started(machine, new.path)
        steps = {"welcome": 0, "licence": 1, "mode": 2}.get(cancel_at, 3)
        for step in walk[:steps]:
            step(machine, new)
        heading, body = [(welcome_heading(new), CONTROLS["PAGE_TEXT"]), ("Licence", CONTROLS["LICENCE_TEXT"]),
                         ("Who is it for?", "Only for me"),
                         ("Choose Install Location", CONTROLS["FOLDER_FIELD"])][steps]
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
                                % (new.version, new.bits), CONTROLS["UNINSTALL_FOLDER"]))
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


@scenario("Xvfb", "xdotool")
def scenario_pages_refused(machine, probe, new, older):
    """The program open: the page naming the copy installed, then Retry and
    Cancel at the box that says so, in the installer and in the uninstaller,
    each ending on a page that says why, with Finish or Close alone: exit
    code 2, the copy whole, nothing else left, after a restart neither."""
    folder = PROGRAM_FILES[new.bits]
    program = folder + "\\grade-average.exe"
    install(machine, older)
    running = Running(machine, program)
    temp = machine.in_temp()

    installer = Started(machine, new.path)
    through_welcome(machine, new)
    window = page(machine, "Grade Average is installed already", CONTROLS["CUSTOM_PAGE_TEXT"])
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
    ends_plainly(machine, "Grade Average was not installed", CONTROLS["PAGE_TEXT"], "Finish",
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
                  CONTROLS["UNINSTALL_FOLDER"])
    press(machine, window, "Uninstall")
    refused(machine, title_of(older, "Uninstall"), folder)
    ends_plainly(machine, "Grade Average was not uninstalled", CONTROLS["PAGE_TEXT"], "Finish",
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


@scenario()
def scenario_older_over_newer(machine, probe, new, older):
    """This version, then an older one: one copy, the older."""
    folder = PROGRAM_FILES[new.bits]
    one_over_another(machine, probe, new, older, folder, folder)
    check_nothing_left(machine)


@scenario("openssl", "osslsigncode")
def scenario_signed(machine, probe, new, signed, certificate, program):
    """The installer of a build given a certificate: the installer, the
    program and the uninstaller each carry a signature that verifies against
    it; the program's version block and icon are whole; it installs and
    uninstalls."""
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


@scenario("python3-yaml", only_in_64_bit_builds=True)
def scenario_winget(machine, probe, new, other, winget, release_url):
    """The winget manifests made from both installers: the rules of winget's
    schema 1.6.0, the real hashes and addresses; each entry's switch line as
    winget composes it, in both scopes: the folder, the entry's values as
    the manifest's AppsAndFeaturesEntries give them, uninstalled by its
    QuietUninstallString; the return codes the manifest expects, what each
    responds, and 2 and 3 from the winget line itself."""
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
    table = {code: response for code, _, response in EXIT_CODES}
    if expected != table:
        fail("ExpectedReturnCodes %s, not the table's %s" % (expected, table))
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
    if status != EXIT.FOLDER_UNUSABLE or machine.left():
        fail("the winget line with a folder on no drive: exit code %d (not %d), left %s"
             % (status, EXIT.FOLDER_UNUSABLE, machine.left()))
    install(machine, run)
    running = Running(machine, PROGRAM_FILES[run.bits] + r"\grade-average.exe")
    status, _ = machine.wine(run.path, *winget_line(entry, PROGRAM_FILES[run.bits]))
    machine.settle()
    running.close()
    if status != EXIT.PROGRAM_OPEN:
        fail("the winget line with the program open: exit code %d, not %d" % (status, EXIT.PROGRAM_OPEN))
    print("the winget line: %s for a folder on no drive, %s with the program open"
          % (expected[EXIT.FOLDER_UNUSABLE], expected[EXIT.PROGRAM_OPEN]))
    uninstall_in_place(machine, PROGRAM_FILES[run.bits])
    check_nothing_left(machine)


# The pages at each scale a Windows screen is set to (100 %, 150 %, 200 %):
# scenario pages_NAME at 96 DPI, pages_NAME_at_DPI_dpi at the others.
DPIS = (96, 144, 192)


def scenarios(bits):
    """The scenarios a build of those bits runs, by the names --list gives
    them: each pages_ scenario once at each scale."""
    names = [name for name, declared in SCENARIOS.items()
             if not (bits == "32" and declared.only_in_64_bit_builds)]
    return [scaled for name in names for scaled in
            ([name] + ["%s_at_%d_dpi" % (name, dpi) for dpi in DPIS[1:]]
             if name.startswith("pages_") else [name])]


def name_and_dpi(scaled):
    """A scenario's name, as --list gives it, as its function's name and
    the screen's DPI it runs at."""
    match = re.fullmatch(r"(pages_\w+?)_at_(\d+)_dpi", scaled)
    return (match.group(1), int(match.group(2))) if match else (scaled, DPIS[0])


def parse_options():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", nargs="?")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--describe", action="store_true")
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
    options = parser.parse_args()
    if not options.list and not options.describe and (not options.scenario or not options.prefix):
        parser.error("a scenario and --prefix are needed")
    return options


def what_the_build_made(machine, options):
    """What the build made, by the names the scenarios ask for."""
    return {
        "machine": machine, "probe": options.probe,
        "new": Installer(options.installer, options.bits, options.version),
        "older": Installer(options.older, options.bits, options.older_version),
        "other": Installer(options.other, "32" if options.bits == "64" else "64", options.version),
        "signed": Installer(options.signed, options.bits, options.version),
        "certificate": options.certificate, "program": options.program,
        "winget": options.winget, "release_url": options.release_url,
    }


def main():
    options = parse_options()
    if options.describe:
        for name, declared in SCENARIOS.items():
            print("%s\n    %s\n" % (name, inspect.getdoc(declared.run).split("\n\n")[0]
                                      .replace("\n", "\n    ")))
        return
    if options.list:
        for name in scenarios(options.bits):
            declared = SCENARIOS[name_and_dpi(name)[0]]
            print("%s|%s|%s" % (name, " ".join(declared.needs), " ".join(declared.uses)))
        return
    scenario, dpi = name_and_dpi(options.scenario)
    declared = SCENARIOS.get(scenario)
    if declared is None and options.scenario != "prefix":
        fail("no scenario " + options.scenario)
    if declared and declared.own_mounts:
        in_mounts_of_its_own()
    for tool in ("wine", "wineserver"):
        if shutil.which(tool) is None:
            fail(tool + " is needed")
    adopt_orphans()
    xvfb = display = None
    if declared and "Xvfb" in declared.needs:
        xvfb, display = start_display()
    machine = Machine(options.prefix, options.probe, display)
    if xvfb is not None:
        machine.kept.add(xvfb.pid)
    try:
        if options.scenario == "prefix":
            machine.make_prefix()
            return
        machine.start()
        if display:
            set_dpi(machine, dpi)
        machine.clear()
        made = what_the_build_made(machine, options)
        unknown = [name for name in declared.parameters if name not in made]
        if unknown:
            fail("scenario %s asks for %s, which nothing makes" % (scenario, ", ".join(unknown)))
        declared.run(**{name: made[name] for name in declared.parameters})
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
