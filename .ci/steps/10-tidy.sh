# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step tidy "clang-tidy" \
    "${build_packages[@]}" "${suite_packages[@]}" clang clang-tidy libclang-rt-14-dev
step_tidy() {
    cmake --preset test >/dev/null
    cmake --preset fuzz >/dev/null
    # clang-tidy counts the warnings it suppressed in system headers
    # ("102139 warnings generated."), which reads like a failure; only
    # findings remain, and any finding fails the step (.clang-tidy makes
    # every warning an error, so a finding is also clang-tidy's exit code).
    # One clang-tidy per file, as many at a time as there are processors,
    # and each one's output is sifted on its own: side by side, their
    # outputs interleave mid-line, and a count cut in two reads as a finding.
    tidy() {
        local database=$1
        shift
        # shellcheck disable=SC2016 # the inner shell expands them
        printf '%s\0' "$@" | xargs -0 -n 1 -P "$(nproc)" sh -c '
            status=0
            output=$(clang-tidy --quiet -p "$0" "$1" 2>&1) || status=$?
            findings=$(printf "%s\n" "$output" | grep -v "^[0-9]* warnings\{0,1\} generated\.$")
            [ "$status" -eq 0 ] && [ -z "$findings" ] && exit 0
            printf "%s\nclang-tidy: %s, exit code %s\n" "${findings:-$output}" "$1" "$status"
            exit 1' "$database" || exit 1
    }
    local sources fuzzers
    # What only the Windows and web builds compile (the probe, the child
    # process, the stack guard, the web console) is left to them, which
    # write no compilation database: their warnings are errors instead.
    mapfile -t sources < <(git ls-files 'src/*.cpp' 'tests/*.cpp' ':!tests/fuzz/*' \
        ':!tests/windows_probe.cpp' ':!tests/child_process_windows.cpp' \
        ':!src/stack_guard_windows.cpp' ':!src/console_pause_web.cpp')
    tidy build/test "${sources[@]}"
    mapfile -t fuzzers < <(git ls-files 'tests/fuzz/*.cpp')
    tidy build/fuzz "${fuzzers[@]}"
    echo "clang-tidy: no finding in ${#sources[@]} + ${#fuzzers[@]} files"
}
