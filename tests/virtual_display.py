"""A virtual X display of a test's own (Xvfb), for the tests that open
windows: the desktop launch and the installer's pages."""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

DEADLINE = 20.0


def fail(what):
    print("virtual_display: " + what, file=sys.stderr)
    sys.exit(1)


def display_takes_clients(display):
    return subprocess.run([shutil.which("xdotool"), "getdisplaygeometry"],
                          env=dict(os.environ, DISPLAY=display), capture_output=True,
                          timeout=DEADLINE).returncode == 0


def read_line(read_end):
    """A line a server writes to a pipe once it is ready, empty if none comes.
    It is read up to its line end: Xvfb writes the line end on its own and
    ends itself if the pipe has been closed by then."""
    text = b""
    end = time.monotonic() + DEADLINE
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0, end - time.monotonic()))
        piece = os.read(read_end, 4096) if ready else b""
        if not piece:
            return b""
        text += piece
    return text.strip()


def start_display():
    """An Xvfb of its own, which picks a free number and writes it to a pipe,
    once it takes clients.  Should another Xvfb, of another test run on the
    machine, race it for that number, the loser is started again."""
    for _ in range(3):
        read_end, write_end = os.pipe()
        log = tempfile.TemporaryFile()
        # Listening on the abstract socket alone, it makes no /tmp/.X11-unix.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1920x1200x24", "-nolisten", "tcp", "-nolisten", "unix"],
                                pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_end)
        number = read_line(read_end)
        os.close(read_end)
        display = ":" + number.decode()
        end = time.monotonic() + 5
        while number and time.monotonic() < end and xvfb.poll() is None:
            if display_takes_clients(display):
                return xvfb, display
            time.sleep(0.1)
        xvfb.kill()
        xvfb.wait()
        log.seek(0)
        print("Xvfb (display %s) took no client: %s" % (display, log.read().decode(errors="replace")),
              file=sys.stderr)
    fail("no display from Xvfb that takes clients")


def stop_display(xvfb):
    """Asks Xvfb to end, so that it removes its lock file and socket."""
    if xvfb is not None:
        xvfb.terminate()
        try:
            xvfb.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            pass
