# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step libcxx "the program on libc++: its rounding vectors, and the end-to-end suite against it" \
    "${build_packages[@]}" "${suite_packages[@]}" clang libc++-14-dev libc++abi-14-dev
step_libcxx() {
    # The host suite first: this build's tests run all of it.
    test_build
    cmake --workflow --preset libcxx
}
