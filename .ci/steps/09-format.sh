# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step format "clang-format" \
    git clang-format
step_format() {
    git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror
    echo "every C and C++ file is formatted"
}
