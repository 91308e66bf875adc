#!/usr/bin/env bash
# What one run of grade-average costs, against the same dialogue in C with
# stdio, for the piped dialogue "90 85 77":
#   - instructions executed, from valgrind's callgrind (exact and repeatable),
#     for the program the README builds, its dynamically linked variant, the
#     C program and /bin/true;
#   - wall time against the C program, from hyperfine: paired runs with no
#     shell in between (bench/run_with_input.c supplies the input by exec);
#   - the size of each executable.
# Usage: bench/startup.sh [hyperfine runs]   (needs valgrind, hyperfine, cc)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000}

for tool in valgrind hyperfine cc python3; do
    command -v "$tool" >/dev/null || { echo "startup.sh: $tool is needed" >&2; exit 1; }
done

cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
cmake --preset dynamic >/dev/null && cmake --build --preset dynamic >/dev/null
mkdir -p build/bench
cc -std=c11 -O2 -o build/bench/grade_average_stdio bench/grade_average_stdio.c
cc -std=c11 -O2 -static -o build/bench/run_with_input bench/run_with_input.c

input=build/bench/input
printf '90 85 77\n' >"$input"
program=build/release/grade-average
dynamic=build/dynamic/grade-average
c_program=build/bench/grade_average_stdio

# Every variant must say the same before its cost means anything.
expected=$("$program" <"$input")
for other in "$dynamic" "$c_program"; do
    [ "$("$other" <"$input")" = "$expected" ] || { echo "startup.sh: $other differs" >&2; exit 1; }
done

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 >/dev/null |
        sed -n 's/.*Collected : *//p'
}

echo "instructions for one piped dialogue (callgrind):"
printf '  %-44s %10s\n' "grade-average (build/release)" "$(instructions "$program")"
printf '  %-44s %10s\n' "grade-average, dynamic (build/dynamic)" "$(instructions "$dynamic")"
printf '  %-44s %10s\n' "C with stdio, dynamic (bench/)" "$(instructions "$c_program")"
printf '  %-44s %10s\n' "/bin/true" "$(instructions /bin/true)"

echo "executable size (bytes):"
for file in "$program" "$dynamic" "$c_program"; do
    printf '  %-44s %10s\n' "$file" "$(stat -c %s "$file")"
done

json=build/bench/hyperfine.json
feed="build/bench/run_with_input $input"
hyperfine -N --warmup 100 --runs "$runs" --export-json "$json" --style none \
    "$feed $program" "$feed $dynamic" "$feed $c_program" >/dev/null
python3 - "$json" <<'PY'
import json, sys
program, dynamic, c = json.load(open(sys.argv[1]))["results"]
print("wall time, %d runs each (hyperfine -N):  mean     median   ratio to C (mean, median)" % len(c["times"]))
for name, r in (("grade-average", program), ("grade-average, dynamic", dynamic), ("C with stdio", c)):
    print("  %-36s %6.0f us %6.0f us   %.2f  %.2f" % (name, r["mean"] * 1e6, r["median"] * 1e6,
          r["mean"] / c["mean"], r["median"] / c["median"]))
PY
