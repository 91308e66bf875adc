#!/usr/bin/env python3
"""Starts grade-average from its installed desktop entry the way a desktop
does (gio launch, which opens a terminal emulator for Terminal=true), on a
virtual X display, and types into the window as a user would (xdotool):

  - the window opens and the program runs in it;
  - after the third grade the program is still there, waiting with its
    terminal in raw mode, and so is the window;
  - one key ends the program, the window closes, and nothing is left.

Every step has a deadline.  Usage: desktop_launch_test.py BUILD_DIR PREFIX
(needs Xvfb, xterm, xdotool and gio)
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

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
    return subprocess.run(["xdotool", *arguments], env=env, capture_output=True, text=True,
                          timeout=DEADLINE)


def windows(env):
    return xdotool(env, "search", "--onlyvisible", "--class", "xterm").stdout.split()


def main():
    build, prefix = sys.argv[1], os.path.abspath(sys.argv[2])
    for tool in ("Xvfb", "xterm", "xdotool", "gio"):
        if shutil.which(tool) is None:
            fail(tool + " is needed")
    shutil.rmtree(prefix, ignore_errors=True)
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL, timeout=DEADLINE)
    entry = os.path.join(prefix, "share/applications/grade-average.desktop")
    program = os.path.join(prefix, "bin/grade-average")
    if not os.path.exists(entry):
        fail("the desktop entry is not installed: " + entry)

    # A display of its own: Xvfb picks a free number and writes it here.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    started = []
    try:
        ready, _, _ = select.select([read_end], [], [], DEADLINE)
        number = os.read(read_end, 16).strip() if ready else b""
        if not number:
            fail("no display from Xvfb within %d s" % DEADLINE)
        env = dict(os.environ, DISPLAY=":" + number.decode(),
                   PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"],
                   XDG_DATA_HOME=tempfile.mkdtemp(), XDG_CONFIG_HOME=tempfile.mkdtemp())
        env.pop("TERM", None)
        subprocess.run(["gio", "launch", entry], env=env, timeout=DEADLINE, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        window = until("no terminal window opened", lambda: windows(env))[0]
        pid = until("the program did not start in the window", lambda: programs_running(program))[0]
        started.append(pid)
        print("window %s opened, running the program (pid %d)" % (window, pid))
        xdotool(env, "windowfocus", "--sync", window)
        for grade in ("90", "85", "77"):
            # Each prompt waits for its grade in line mode.
            until("no prompt waits for grade " + grade, lambda: terminal_mode(pid) == "line")
            time.sleep(0.3)
            xdotool(env, "type", "--delay", "20", grade)
            xdotool(env, "key", "Return")
        until("the program did not reach the pause", lambda: terminal_mode(pid) == "raw")
        time.sleep(1.0)
        if pid not in programs_running(program) or window not in windows(env):
            fail("the window did not wait at the pause")
        print("after the third grade: the program waits in raw mode, the window is open")

        xdotool(env, "key", "space")
        until("the program still runs after the key", lambda: not programs_running(program))
        until("the window is still open after the key", lambda: window not in windows(env))
        print("one key: the program ended and the window closed")
    finally:
        for pid in started + programs_running(program):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        xvfb.terminate()
        try:
            xvfb.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            xvfb.kill()
    # Nothing of the launch is left: no program, no terminal on the display.
    if programs_running(program):
        fail("the program is still running")
    print("desktop_launch_test: passed")


if __name__ == "__main__":
    main()
