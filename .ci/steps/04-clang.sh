# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step clang "the test suite with clang++" \
    "${build_packages[@]}" "${suite_packages[@]}" clang
step_clang() {
    cmake --workflow --preset clang
}
