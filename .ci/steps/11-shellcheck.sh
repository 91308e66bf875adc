# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step shellcheck "shellcheck on the shell scripts, and no pipeline that ends in grep -q under pipefail" \
    git shellcheck

# Prints each pipeline of the scripts named that ends in a quiet grep, as
# FILE:LINE: TEXT.  Under pipefail such a pipeline fails by chance: grep
# leaves once it has its answer, and a writer not yet done dies of SIGPIPE
# (status 141).  A line ending in | or \ is read with the next.
quiet_grep_pipelines() {
    awk '
        FNR == 1 { text = "" }
        text == "" { start = FNR }
        /^[[:space:]]*#/ && text == "" { next }
        {
            text = text $0
            if (text ~ /(\||\\)[[:space:]]*$/) { sub(/\\[[:space:]]*$/, "", text); next }
            if (text ~ /(^|[^|])\|[[:space:]]*[ef]?grep[[:space:]]([^|;&)]*[[:space:]])?(-[[:alpha:]]*q|--quiet|--silent)/)
                print FILENAME ":" start ": " text
            text = ""
        }' "$@"
}

step_shellcheck() {
    local scripts
    # Scripts by their first line, and the parts that .ci/run sources by
    # theirs (# shellcheck shell=bash).
    mapfile -t scripts < <(git ls-files -z | xargs -0 grep -l '^#!.*\bbash\b\|^#!/bin/sh\|^# shellcheck shell=' | sort)
    [ ${#scripts[@]} -gt 0 ] || { echo "no shell script found" >&2; exit 1; }
    shellcheck -x "${scripts[@]}"
    echo "shellcheck: no finding in ${scripts[*]}"
    # The scan must see a pipeline that it is there to refuse.
    [ -n "$(quiet_grep_pipelines <(printf 'ls |\n    grep -qx name && true\n'))" ] ||
        { echo "the scan for pipelines ending in grep -q misses one" >&2; exit 1; }
    local strict found
    # What .ci/run sources runs under its pipefail.
    mapfile -t strict < <(grep -l 'pipefail\|^# shellcheck shell=' "${scripts[@]}" || true)
    [ ${#strict[@]} -gt 0 ] || { echo "no script sets pipefail" >&2; exit 1; }
    found=$(quiet_grep_pipelines "${strict[@]}")
    [ -z "$found" ] || { printf 'a pipeline ends in grep -q under pipefail (match on a here-string instead):\n%s\n' "$found" >&2; exit 1; }
    echo "no pipeline ends in grep -q in ${strict[*]}, which set pipefail"
}
