# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step stand-ins "the suite fails within 60 s against a program that hangs and one that exits at once, and leaves no process behind" \
    "${build_packages[@]}" "${suite_packages[@]}"
step_stand_ins() {
    test_build
    local stand_ins
    stand_ins=$(mktemp -d)
    temporary+=("$stand_ins")
    # The whole dialogue, as the tests' model has it, then no end.
    printf '#!/bin/sh\nprintf "%%s\\n" "%s"\nexec sleep 1000\n' \
        "$(python3 tests/expected_texts.py "84.00 B")" >"$stand_ins/never_exits"
    printf '#!/bin/sh\nexit 0\n' >"$stand_ins/exits_at_once"
    chmod +x "$stand_ins"/*
    # Both at once: against a stand-in, every test only waits for its
    # deadline.
    side_by_side "suite_against $stand_ins/never_exits" "suite_against $stand_ins/exits_at_once" \
        "checker_against $stand_ins/never_exits" "checker_against $stand_ins/exits_at_once"
}

# The dialogue's checker (the end-to-end check of macOS and of Windows
# natively) against the stand-in $1: each of its checks must fail within
# 60 s, and leave no process of its behind.
checker_against() {
    local stand_in=${1##*/} check status mark left log
    for check in table pause; do
        mark="grade-average-checker-$$-$stand_in-$check"
        log="build/stand-in-checker-$stand_in-$check.log"
        status=0
        GRADE_AVERAGE_SUITE_MARK=$mark timeout 60 build/test/tests/dialogue_check "$1" "$check" \
            >"$log" 2>&1 || status=$?
        case $status in
        0) echo "dialogue_check $check passed against $stand_in" >&2; exit 1 ;;
        124) echo "dialogue_check $check did not fail within 60 s against $stand_in" >&2; exit 1 ;;
        esac
        grep -q '^FAILED' "$log" || { cat "$log"; exit 1; }
        echo "dialogue_check $check against $stand_in: $(grep -m1 '^FAILED' "$log")"
        left=$(grep -lsx -z "GRADE_AVERAGE_SUITE_MARK=$mark" /proc/[0-9]*/environ || true)
        if [ -n "$left" ]; then
            echo "processes dialogue_check $check started are still running against $stand_in" >&2
            exit 1
        fi
    done
}

# The suite against the stand-in $1, which it must fail within 60 s, with
# its tests run and failed, and no process of its left.
suite_against() {
    local stand_in=${1##*/} status=0 mark left
    # Every process the suite starts inherits this mark, so that any left
    # behind is found afterwards, wherever it was reparented.
    mark="grade-average-suite-$$-$stand_in"
    # Forty-eight at a time whatever the machine, the suite in two rounds:
    # the bound is on the deadlines, not on the processors.  The tests that run the program
    # (the desktop, install and package tests run their own install of
    # this build's); they write nothing to the build tree, so the two
    # runs do not meet there.
    GRADE_AVERAGE_SUITE_MARK=$mark GRADE_AVERAGE_PROGRAM=$1 \
        CTEST_PARALLEL_LEVEL=48 timeout 60 ctest --preset test -L end_to_end \
        >"build/stand-in-$stand_in.log" 2>&1 ||
        status=$?
    case $status in
    0) echo "the suite passed against $stand_in" >&2; exit 1 ;;
    124) echo "the suite did not fail within 60 s against $stand_in" >&2; exit 1 ;;
    esac
    # Failed because its tests ran and failed, not because none ran.
    grep -Eq '[1-9][0-9]* tests failed out of' "build/stand-in-$stand_in.log" ||
        { cat "build/stand-in-$stand_in.log"; exit 1; }
    echo "$stand_in: $(grep 'tests failed out of' "build/stand-in-$stand_in.log")"
    left=$(grep -lsx -z "GRADE_AVERAGE_SUITE_MARK=$mark" /proc/[0-9]*/environ || true)
    if [ -n "$left" ]; then
        echo "processes the suite started are still running against $stand_in:" >&2
        for left in $left; do
            left=${left#/proc/}
            echo "  ${left%/environ}: $(tr '\0' ' ' <"/proc/${left%/environ}/cmdline")" >&2
        done
        exit 1
    fi
    echo "$stand_in: no process the suite started is left"
}
