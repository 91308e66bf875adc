#!/usr/bin/env python3
"""The web build's program under node on a terminal: the dialogue typed a
grade a line, then the pause, which holds until a key and then ends the
program with status 0.

Usage: web_node_terminal_test.py NODE PROGRAM_JS
"""
import fcntl
import os
import select
import signal
import subprocess
import sys
import termios
import time

from expected_texts import PAUSE_TEXT, prompt, report_line

DEADLINE = 15.0


def take_the_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def main():
    node, program = sys.argv[1:3]
    leader, follower = os.openpty()
    # A session of its own, with the pseudo-terminal as its terminal, as a
    # shell starts a program.
    child = subprocess.Popen([node, program], stdin=follower, stdout=follower, stderr=follower,
                             start_new_session=True, close_fds=True,
                             preexec_fn=take_the_terminal)
    os.close(follower)
    shown = b""

    def wait_for(text):
        nonlocal shown
        end = time.monotonic() + DEADLINE
        while text not in shown:
            left = end - time.monotonic()
            if left <= 0 or not select.select([leader], [], [], left)[0]:
                sys.exit("web_node_terminal_test: waited %.0f s for %r; the terminal shows %r"
                         % (DEADLINE, text, shown))
            try:
                shown += os.read(leader, 4096)
            except OSError:
                sys.exit("web_node_terminal_test: the program ended before %r; it showed %r" % (text, shown))

    try:
        for number, grade in ((1, b"90"), (2, b"85"), (3, b"77")):
            wait_for(prompt(number).encode())
            os.write(leader, grade + b"\r")
        wait_for((report_line("84.00 B") + "\r\n" + PAUSE_TEXT).encode())
        # The pause holds.
        time.sleep(0.5)
        if child.poll() is not None:
            sys.exit("web_node_terminal_test: the program ended during the pause, with %d" % child.returncode)
        os.write(leader, b"x")
        try:
            status = child.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            sys.exit("web_node_terminal_test: the program did not end within %.0f s of the key" % DEADLINE)
        if status != 0:
            sys.exit("web_node_terminal_test: the program ended with %d, not 0" % status)
        print("web_node_terminal_test: the dialogue on a terminal, held until a key, then status 0")
    finally:
        if child.poll() is None:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
        os.close(leader)


if __name__ == "__main__":
    main()
