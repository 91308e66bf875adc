# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step sanitize "the test suite under AddressSanitizer and UndefinedBehaviorSanitizer" \
    "${build_packages[@]}" "${suite_packages[@]}" clang libclang-rt-14-dev
step_sanitize() {
    cmake --workflow --preset sanitize
}
