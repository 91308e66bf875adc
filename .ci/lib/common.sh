# shellcheck shell=bash
# shellcheck disable=SC2034 # the package lists, which the steps' files use
# What every step and .ci/run itself use: headings, temporary folders, the
# registry of steps and the packages they share, the test build, and a
# runner of commands side by side.

heading() {
    echo
    echo "=== $* ($(date +%T))"
}

# Temporary folders go on every exit.
temporary=()
clean_up() {
    if [ ${#temporary[@]} -gt 0 ]; then
        rm -rf "${temporary[@]}"
    fi
}
trap clean_up EXIT

# The steps, each declared by `step` just above its function step_NAME, in
# the order a full run takes them: its name, what it checks (.ci/run
# --list), and the Debian packages it needs.  Every build with tests needs
# `build_packages`; the test preset's build, which most steps make first
# (test_build), also the tools of its checks (`suite_packages`).
step_names=()
declare -A step_checks step_packages
step() {
    local name=$1 checks=$2
    shift 2
    step_names+=("$name")
    step_checks[$name]=$checks
    step_packages[$name]="$*"
}
build_packages=(git cmake make g++ libgtest-dev python3 lintian)
suite_packages=(groff-base xvfb xterm gnome-terminal dbus-daemon dbus-x11 xdotool libglib2.0-bin desktop-file-utils)
# The Windows builds' presets and compilers, from their table.
windows_presets() { awk '!/^#/ && NF == 4 { print $2 }' cmake/windows-platforms.txt; }
windows_preset() { awk -v bits="$1" '!/^#/ && NF == 4 && $1 == bits { print $2 }' cmake/windows-platforms.txt; }
mapfile -t windows_packages < <(awk '!/^#/ && NF == 4 { print $4 }' cmake/windows-platforms.txt)
windows_packages+=(nsis)
# The cross builds' compilers, from the table of Linux CPUs.
mapfile -t cross_packages < <(awk '!/^#/ && NF == 4 && $4 != "-" { print $4 }' cmake/platforms.txt)
packages_of() {
    [ -n "${step_checks[$1]+set}" ] || { echo "packages_of: no step $1" >&2; exit 1; }
    echo "${step_packages[$1]}"
}

# The test build, for the steps that run its end-to-end suite against
# another program.
test_build() {
    cmake --preset test >/dev/null
    cmake --build --preset test
}

# Runs each command (a line of this script, functions included) at the same
# time as the others, each with its output in a log of its own; then shows
# each log, and fails if any command did.
side_by_side() {
    local logs pids=() index status failed=0 jobs
    [ $# -gt 0 ] || { echo "side_by_side: no command to run" >&2; exit 1; }
    logs=$(mktemp -d)
    temporary+=("$logs")
    # The processors shared out among the builds: each compiling on all of
    # them, 2 cores ran six compilers and the Wine and qemu tests beside
    # them, and the step took longer than with one compiler each.
    jobs=$((CMAKE_BUILD_PARALLEL_LEVEL / $#))
    [ "$jobs" -ge 1 ] || jobs=1
    for index in $(seq 0 $(($# - 1))); do
        (CMAKE_BUILD_PARALLEL_LEVEL=$jobs eval "${*:index+1:1}") >"$logs/$index" 2>&1 &
        pids+=($!)
    done
    for index in "${!pids[@]}"; do
        status=0
        wait "${pids[index]}" || status=$?
        heading "${*:index+1:1}: status $status"
        cat "$logs/$index"
        [ "$status" = 0 ] || failed=1
    done
    [ "$failed" = 0 ] || { echo "a command run side by side failed" >&2; exit 1; }
}
