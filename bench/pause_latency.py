#!/usr/bin/env python3
"""What the pause costs a user on a terminal, over repeated runs on a pty:

  - the time from the key that ends the wait to the program's exit (the
    program drops what follows the key until the terminal has been quiet);
  - the bytes a paste leaves on the terminal for the shell after the
    program has ended, for pastes of 8 KiB and 64 KiB.

Usage: bench/pause_latency.py [PROGRAM] [RUNS]
(default: build/release/grade-average, which it builds first, and 50 runs)
"""
import fcntl
import os
import select
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests"))
from expected_texts import PAUSE_TEXT, prompt  # noqa: E402  the tests' model of the texts

PAUSE = PAUSE_TEXT.encode()


def start(program):
    """The program as the session leader of a new terminal; the master end
    and the slave end, kept to see what is left unread after the exit."""
    master, slave = os.openpty()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.execv(program, [program])
    os.set_blocking(master, False)
    return pid, master, slave


def read_until(master, text, timeout=10.0):
    seen = b""
    end = time.monotonic() + timeout
    while text not in seen:
        left = end - time.monotonic()
        if left <= 0 or not select.select([master], [], [], left)[0]:
            raise SystemExit("pause_latency.py: no %r on the terminal" % text)
        try:
            seen += os.read(master, 65536)
        except BlockingIOError:
            pass
    return seen


def wait_exit(pid, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return status
        time.sleep(0.0005)
    os.kill(pid, signal.SIGKILL)
    raise SystemExit("pause_latency.py: the program did not exit")


def one_run(program, keys):
    """Seconds from the keys to exit, and the bytes left unread after it."""
    pid, master, slave = start(program)
    read_until(master, prompt(1).encode())
    os.write(master, b"90 85 77\n")
    read_until(master, PAUSE)
    time.sleep(0.05)
    start_time = time.monotonic()
    view = memoryview(keys)
    end = start_time + 10.0
    while view:
        if time.monotonic() > end:
            os.kill(pid, signal.SIGKILL)
            raise SystemExit("pause_latency.py: the terminal took no more keys")
        _, writable, _ = select.select([master], [master], [], 1.0)
        if master in writable:
            try:
                view = view[os.write(master, view):]
            except BlockingIOError:
                pass
        else:
            try:
                os.read(master, 65536)  # keep the terminal's output flowing
            except BlockingIOError:
                pass
    wait_exit(pid)
    elapsed = time.monotonic() - start_time
    left = struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, b"\0\0\0\0"))[0]
    os.close(slave)
    os.close(master)
    return elapsed, left


def main():
    if len(sys.argv) > 1:
        program = sys.argv[1]
    else:
        os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
        for command in (["cmake", "--preset", "release"], ["cmake", "--build", "--preset", "release"]):
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        program = "build/release/grade-average"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    print("%d runs each of %s on a pseudo-terminal" % (runs, program))
    for name, keys in (("one key", b"k"),
                       ("paste of 8 KiB", b"#" * (8192 - 13) + b"touch pasted\n"),
                       ("paste of 64 KiB", b"#" * (65536 - 13) + b"touch pasted\n")):
        times, lefts = zip(*(one_run(program, keys) for _ in range(runs)))
        print("  %-16s key to exit: median %5.1f ms, max %5.1f ms;  bytes left for the shell: max %d"
              % (name, statistics.median(times) * 1000, max(times) * 1000, max(lefts)))


if __name__ == "__main__":
    main()
