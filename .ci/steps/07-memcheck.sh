# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step memcheck "the case table and odd streams under valgrind memcheck" \
    "${build_packages[@]}" "${suite_packages[@]}" valgrind
step_memcheck() {
    cmake --workflow --preset memcheck
}
