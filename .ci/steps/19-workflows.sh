# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step workflows "the GitHub Actions workflows: actionlint, shellcheck on every run: block, a Linux job for each step here, only presets that exist; and each fault planted in a copy is found" \
    git python3 python3-yaml nodejs shellcheck ca-certificates
step_workflows() {
    python3 .ci/lint_workflows.py
    python3 tests/lint_workflows_test.py
}
