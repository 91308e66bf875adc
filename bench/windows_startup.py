#!/usr/bin/env python3
"""What one run of the Windows program costs under Wine, against the same
dialogue in C (bench/grade_average_stdio.c with -DPAUSE, MinGW -O2) and a
program that does nothing, for the piped dialogue "90 85 77":

  - start-up: each program started once a round, in an order rotated from
    round to round, the rounds interleaved, so that the machine's drift
    falls on all alike; medians, less the do-nothing program's.  The
    timing is done inside Wine, by bench/windows_timer.c, from
    CreateProcess to the end, so that Wine's own launcher is not timed;
  - the same with the command interpreter that runs the pause replaced by
    the do-nothing program (in the bench's own Wine prefix, for the
    measurement alone), which leaves the programs' own start-up;
  - the size of each program, the Windows program as its .zip ships it
    (stripped).

Usage: bench/windows_startup.py [rounds]
Needs wine, and MinGW-w64 for 64-bit and 32-bit Windows
(apt-get install wine wine64 wine32:i386 g++-mingw-w64-x86-64 g++-mingw-w64-i686).
It builds the mingw and mingw-i686 presets, and keeps a Wine prefix of its
own in build/bench/.
"""
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from expected_texts import expected_dialogue  # noqa: E402  the tests' model of the texts

BENCH = os.path.join(ROOT, "build", "bench")
INPUT = b"90 85 77\n"
EXPECTED = expected_dialogue("84.00 B", "\r\n").encode()
BUILDS = (("64-bit", "mingw", "x86_64-w64-mingw32"), ("32-bit", "mingw-i686", "i686-w64-mingw32"))


def run(command, **options):
    subprocess.run(command, check=True, cwd=ROOT, stdout=subprocess.DEVNULL, **options)


def programs_of(preset, triplet):
    """The shipped program, stripped, the C dialogue and the do-nothing
    program, for one Windows build."""
    run(["cmake", "--preset", preset])
    run(["cmake", "--build", "--preset", preset, "--target", "grade-average"])
    folder = os.path.join(BENCH, preset)
    os.makedirs(folder, exist_ok=True)
    program = os.path.join(folder, "grade-average.exe")
    run([triplet + "-strip", "-o", program, os.path.join(ROOT, "build", preset, "grade-average.exe")])
    c_program = os.path.join(folder, "grade_average_stdio.exe")
    run([triplet + "-gcc", "-std=c11", "-O2", "-s", "-DPAUSE", "-o", c_program,
         os.path.join(ROOT, "bench", "grade_average_stdio.c")])
    nothing_source = os.path.join(folder, "nothing.c")
    with open(nothing_source, "w") as source:
        source.write("int main(void) { return 0; }\n")
    nothing = os.path.join(folder, "nothing.exe")
    run([triplet + "-gcc", "-O2", "-s", "-o", nothing, nothing_source])
    timer = os.path.join(folder, "windows_timer.exe")
    run([triplet + "-gcc", "-std=c11", "-O2", "-o", timer, os.path.join(ROOT, "bench", "windows_timer.c")])
    with open(os.path.join(folder, "input.txt"), "wb") as input_file:
        input_file.write(INPUT)
    return program, c_program, nothing


def check(program, environment):
    done = subprocess.run(["wine", program], input=INPUT, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, env=environment, timeout=60)
    if not done.stdout.startswith(EXPECTED):
        sys.exit("windows_startup.py: %s wrote %r" % (program, done.stdout[:200]))


def medians(programs, rounds, environment):
    """Each program's median time in seconds, from windows_timer.exe."""
    folder = os.path.dirname(programs[0])
    names = [os.path.basename(program) for program in programs]
    done = subprocess.run(["wine", "windows_timer.exe", str(rounds), "input.txt"] + names,
                          cwd=folder, env=environment, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, timeout=3600)
    times = dict(line.rsplit(" ", 1) for line in done.stdout.splitlines())
    return {program: float(times[name]) / 1e3 for program, name in zip(programs, names)}


@contextlib.contextmanager
def no_pause(environment, nothing):
    """The prefix's cmd.exe, of the program's bitness, as the do-nothing
    program, and Wine told to run that file rather than its own cmd."""
    folder = "system32" if "i686" not in nothing else "syswow64"
    cmd = os.path.join(environment["WINEPREFIX"], "drive_c", "windows", folder, "cmd.exe")
    kept = cmd + ".kept"
    shutil.copyfile(cmd, kept)
    try:
        shutil.copyfile(nothing, cmd)
        yield dict(environment, WINEDLLOVERRIDES=environment["WINEDLLOVERRIDES"] + ";cmd.exe=n")
    finally:
        os.replace(kept, cmd)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    if not shutil.which("wine"):
        sys.exit("windows_startup.py: wine is needed")
    environment = dict(os.environ,
                       WINEPREFIX=os.path.join(BENCH, "wine-prefix"), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=",
                       DBUS_SESSION_BUS_ADDRESS="disabled:")
    built = [(name,) + programs_of(preset, triplet) for name, preset, triplet in BUILDS]
    subprocess.run(["wineboot", "-i"], env=environment, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    # One server for every run, as on Windows the system is already up.
    server = subprocess.Popen(["wineserver", "-p", "-f"], env=environment)
    try:
        print("executable size (bytes):")
        for name, program, c_program, nothing in built:
            for what, path in ((name + " grade-average.exe, as shipped", program),
                               (name + " C dialogue", c_program)):
                print("  %-44s %10d" % (what, os.path.getsize(path)))
        print("start-up under Wine, median of %d interleaved rounds, less the do-nothing program's:" % rounds)
        for name, program, c_program, nothing in built:
            # Every program must say the same before its cost means anything.
            check(program, environment)
            check(c_program, environment)
            with_pause = medians([program, c_program, nothing], rounds, environment)
            with no_pause(environment, nothing) as without:
                no_pause_times = medians([program, c_program, nothing], rounds, without)
            for what, measured in (("with cmd's pause", with_pause),
                                   ("cmd a do-nothing program", no_pause_times)):
                base = measured[nothing]
                ours = measured[program] - base
                c = measured[c_program] - base
                print("  %s, %-26s grade-average %6.1f ms   C %6.1f ms   %.2fx  (%+.1f ms)"
                      % (name, what + ":", ours * 1e3, c * 1e3, ours / c, (ours - c) * 1e3))
            print("  %s, the do-nothing program itself: %.1f ms" % (name, with_pause[nothing] * 1e3))
    finally:
        subprocess.run(["wineserver", "-k"], env=environment)
        server.wait(timeout=60)


if __name__ == "__main__":
    main()
