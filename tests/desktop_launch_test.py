#!/usr/bin/env python3
"""Starts grade-average from its installed desktop entry the way a desktop
does (gio launch, which opens a terminal emulator for Terminal=true), on a
virtual X display, and types into the window as a user would (xdotool):

  - a window opens and the program runs in it;
  - after the third grade the program is still there, waiting with its
    terminal in raw mode, and so is the window;
  - one key ends the program, the window closes, and nothing is left.

Whichever terminal GLib chooses, the test finds the program by what it is
(the process that runs the installed file) and its window by its owner (a
window whose _NET_WM_PID is the program or one of its ancestors), never by
one terminal's class.  A session bus of the test's own lets a terminal that
needs one (gnome-terminal) start.  With --only TERMINAL, the only terminal
GLib can find on PATH is that one, and the window must be its.

Every step has a deadline, and every process the test starts, the
terminal's server included, is ended before it returns: the test adopts
what its children leave behind (a child subreaper) and kills it all.

Usage: desktop_launch_test.py BUILD_DIR PREFIX [--only TERMINAL]
(needs Xvfb, xdotool, gio and a terminal emulator; dbus-daemon for some)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import termios
import time

from test_processes import adopt_orphans, descendants, end_descendants, parent_of
from virtual_display import read_line, start_display, stop_display

DEADLINE = 20.0


def fail(what):
    print("desktop_launch_test: " + what, file=sys.stderr)
    sys.exit(1)


def until(what, check, deadline=DEADLINE):
    """Waits for check() to give something true, and returns it."""
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        found = check()
        if found:
            return found
        time.sleep(0.05)
    fail(what + " within %d s" % deadline)


def name_of(pid):
    """The name of the file that process `pid` runs."""
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid))
    except OSError:
        return "?"


def programs_running(path):
    """The processes that run the program at `path`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == path:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def terminal_mode(pid):
    """'raw' or 'line', the mode of the terminal on the program's standard
    input; the program's end fails the test."""
    try:
        fd = os.open("/proc/%d/fd/0" % pid, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError:
        fail("the program ended before the pause")
    try:
        lflag = termios.tcgetattr(fd)[3]
    finally:
        os.close(fd)
    return "raw" if lflag & (termios.ICANON | termios.ECHO) == 0 else "line"


def xdotool(env, *arguments):
    return subprocess.run([shutil.which("xdotool"), *arguments], env=env, capture_output=True, text=True,
                          timeout=DEADLINE)


def windows_of(env, pid):
    """The visible windows whose owner (_NET_WM_PID) is `pid`."""
    return xdotool(env, "search", "--onlyvisible", "--pid", str(pid)).stdout.split()


def program_window(env, program):
    """(window, owner) for the program's window: the first of the program
    and its ancestors below the test to own a visible window."""
    pid = program
    while pid > 1 and pid != os.getpid():
        found = windows_of(env, pid)
        if found:
            return found[0], pid
        pid = parent_of(pid)
    return None


def start_session_bus(env, scratch):
    """A D-Bus session bus of its own, for terminals that start through it.
    It listens in the scratch folder, and starts only the terminal's server:
    the services a desktop would start with it (the document portal, which
    mounts a folder, gvfs, dconf) stay out, and leave nothing behind."""
    daemon = shutil.which("dbus-daemon")
    if daemon is None:
        return
    services = os.path.join(scratch, "services")
    os.mkdir(services)
    for service in ("org.gnome.Terminal.service",):
        installed = os.path.join("/usr/share/dbus-1/services", service)
        if os.path.exists(installed):
            os.symlink(installed, os.path.join(services, service))
    config = os.path.join(scratch, "session.conf")
    with open(config, "w") as f:
        f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <servicedir>%s</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""" % (scratch, services))
    read_end, write_end = os.pipe()
    subprocess.Popen([daemon, "--config-file=" + config, "--nofork", "--nopidfile",
                      "--print-address=%d" % write_end], pass_fds=[write_end], env=env,
                     stdout=subprocess.DEVNULL)
    os.close(write_end)
    address = read_line(read_end).decode()
    os.close(read_end)
    if not address:
        fail("no session bus from dbus-daemon within %d s" % DEADLINE)
    env["DBUS_SESSION_BUS_ADDRESS"] = address


def main():
    build, prefix = sys.argv[1], os.path.abspath(sys.argv[2])
    only = sys.argv[4] if len(sys.argv) == 5 and sys.argv[3] == "--only" else None
    for tool in ("Xvfb", "xdotool", "gio") + ((only,) if only else ()):
        if shutil.which(tool) is None:
            fail(tool + " is needed")
    # What its children leave behind becomes the test's, to be ended.
    adopt_orphans()
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL, timeout=DEADLINE)
    entry = os.path.join(prefix, "share/applications/grade-average.desktop")
    program = os.path.join(prefix, "bin/grade-average")
    if not os.path.exists(entry):
        fail("the desktop entry is not installed: " + entry)

    scratch = tempfile.mkdtemp()
    path = [os.path.join(prefix, "bin")]
    if only:
        # The one terminal that GLib can find.
        os.mkdir(os.path.join(scratch, "bin"))
        os.symlink(shutil.which(only), os.path.join(scratch, "bin", only))
        path.append(os.path.join(scratch, "bin"))
    else:
        path.append(os.environ["PATH"])
    xvfb = None
    try:
        xvfb, display = start_display()
        # A terminal that needs a UTF-8 locale (gnome-terminal) gets one, and
        # nothing reaches the real desktop's settings or accessibility bus.
        env = dict(os.environ, DISPLAY=display, PATH=os.pathsep.join(path), LANG="C.UTF-8",
                   XDG_DATA_HOME=os.path.join(scratch, "data"),
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                   XDG_CACHE_HOME=os.path.join(scratch, "cache"),
                   XDG_RUNTIME_DIR=scratch, GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1",
                   GIO_USE_VFS="local")
        for variable in ("TERM", "LC_ALL", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            env.pop(variable, None)
        start_session_bus(env, scratch)
        subprocess.run([shutil.which("gio"), "launch", entry], env=env, timeout=DEADLINE,
                       check=True, stdout=subprocess.DEVNULL)

        pid = until("the program did not start", lambda: programs_running(program))[0]
        window, owner = until("no window of the program's opened",
                              lambda: program_window(env, pid))
        terminal = name_of(owner)
        print("the entry opened in %s: window %s, owned by pid %d; the program is pid %d"
              % (terminal, window, owner, pid))
        if only and not terminal.startswith(only):
            fail("the window is %s's, not %s's" % (terminal, only))
        xdotool(env, "windowfocus", "--sync", window)
        for grade in ("90", "85", "77"):
            # Each prompt waits for its grade in line mode.
            until("no prompt waits for grade " + grade, lambda: terminal_mode(pid) == "line")
            time.sleep(0.3)
            xdotool(env, "type", "--delay", "20", grade)
            xdotool(env, "key", "Return")
        until("the program did not reach the pause", lambda: terminal_mode(pid) == "raw")
        time.sleep(1.0)
        if pid not in programs_running(program) or window not in windows_of(env, owner):
            fail("the window did not wait at the pause")
        print("after the third grade: the program waits in raw mode, the window is open")

        xdotool(env, "key", "space")
        until("the program still runs after the key", lambda: not programs_running(program))
        until("the window is still open after the key",
              lambda: window not in windows_of(env, owner))
        print("one key: the program ended and the window closed")
    finally:
        # Xvfb is asked to end first, so that it removes its lock file and
        # socket; then everything else goes.
        stop_display(xvfb)
        left = end_descendants(DEADLINE)
        shutil.rmtree(scratch, ignore_errors=True)
        if left:
            fail("processes %s could not be ended" % left)
    # Nothing of the launch is left: no program, no terminal, no bus.
    if programs_running(program) or descendants():
        fail("something the test started is still running")
    print("desktop_launch_test: passed, in " + terminal)


if __name__ == "__main__":
    main()
