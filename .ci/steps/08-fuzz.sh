# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step fuzz "the fuzzers' seeds replayed, then each fuzzer for 45 s" \
    git cmake make g++ clang libclang-rt-14-dev
step_fuzz() {
    # The build writes the seed corpus from the case table; each fuzzing
    # test fails unless its fuzzer ran inputs and found nothing.
    cmake --workflow --preset fuzz
}
