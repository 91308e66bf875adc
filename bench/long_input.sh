#!/usr/bin/env bash
# What a very long grade costs: peak resident memory and wall time of
# grade-average, side by side with the same dialogue reading through the
# standard extraction (bench/standard_extraction.cpp), as the program was
# (std::cin synchronised with C stdio) and with the program's stream set-up.
# Inputs: the plain dialogue "90 85 77" (the memory baseline), one 100 MB
# line of digits, and a tiny grade written as a point, 100 MB of zeros and
# a 1, followed by two ordinary grades.  Each figure is the best of three
# runs.  Where clang++ and libc++ are installed, the program built on libc++
# (the libcxx preset) is measured too.  The inputs are removed at the end.
# Usage: bench/long_input.sh   (needs g++, python3 and about 300 MB in build/)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
libcxx_program=""
if cmake --preset libcxx >/dev/null 2>&1 &&
    cmake --build --preset libcxx --target grade-average >/dev/null 2>&1; then
    libcxx_program=build/libcxx/grade-average
else
    echo "long_input.sh: no libc++ build here (apt-get install clang libc++-14-dev libc++abi-14-dev)"
fi
trap 'rm -f build/bench/input-*' EXIT
mkdir -p build/bench
flags=(-std=c++17 -O2 -ffp-contract=off -static)
g++ "${flags[@]}" -o build/bench/standard_extraction bench/standard_extraction.cpp
g++ "${flags[@]}" -DUNSYNCHRONISED -o build/bench/standard_extraction_unsynchronised \
    bench/standard_extraction.cpp
cc -std=c11 -O2 -static -o build/bench/peak_and_time bench/peak_and_time.c

python3 - build/release/grade-average build/bench/standard_extraction \
    build/bench/standard_extraction_unsynchronised "$libcxx_program" <<'PY'
import subprocess, sys

size = 100_000_000
inputs = {
    "plain 90 85 77": b"90 85 77\n",
    "100 MB of digits": b"7" * size + b"\n",
    "point, 100 MB of zeros, 1": b"." + b"0" * size + b"1 90 90\n",
}
files = {}
for name, data in inputs.items():
    path = "build/bench/input-" + name.split()[0]
    with open(path, "wb") as f:
        f.write(data)
    files[name] = path
del data
inputs = list(inputs)

def run(program, path):
    """Best wall time and peak resident set (KiB) of three runs."""
    runs = []
    for _ in range(3):
        out = subprocess.run(["build/bench/peak_and_time", path, program], check=True,
                             capture_output=True, text=True).stdout.split()
        runs.append((float(out[0]), int(out[1])))
    return min(runs)

programs = {
    "grade-average": sys.argv[1],
    "standard extraction, synchronised": sys.argv[2],
    "standard extraction, unsynchronised": sys.argv[3],
}
if sys.argv[4]:
    programs["grade-average on libc++"] = sys.argv[4]
results = {(p, i): run(path, files[i]) for p, path in programs.items() for i in inputs}
# Wall times vary by a third from run to run here, and peaks by about
# 100 KiB: the figures are printed with the precision they have.
print("%-38s %-28s %10s %12s %12s" % ("program", "input", "time (s)", "peak (MiB)",
                                        "time vs std"))
for input_name in inputs:
    for program in programs:
        elapsed, peak = results[(program, input_name)]
        ratio = elapsed / results[("standard extraction, synchronised", input_name)][0]
        print("%-38s %-28s %10s %12.1f %12.1f" % (program, input_name, "%#.2g" % elapsed, peak / 1024,
                                                    ratio))
plain_peak = results[("grade-average", "plain 90 85 77")][1]
for input_name in inputs[1:]:
    peak = results[("grade-average", input_name)][1]
    print("grade-average's peak on %s: %.1f MiB, on the plain dialogue: %.1f MiB"
          % (input_name, peak / 1024, plain_peak / 1024))
PY
