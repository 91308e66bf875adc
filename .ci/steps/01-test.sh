# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step test "the test suite with g++ (the README's test line)" \
    "${build_packages[@]}" "${suite_packages[@]}"
step_test() {
    timeout 1800 cmake --workflow --preset test
}
