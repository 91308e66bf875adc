# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step poll-fallback "the program as built without ppoll (macOS): it sleeps in select, and the terminal tests against it, with poll answering as Darwin's does" \
    "${build_packages[@]}" "${suite_packages[@]}"
step_poll_fallback() {
    # The host suite first: this build's tests run its terminal tests.
    test_build
    cmake --workflow --preset poll-fallback
}
