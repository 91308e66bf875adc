# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step cross "each cross build's tests in cmake/platforms.txt, under qemu: rounding vectors, the case table, the builds configured without an emulator" \
    "${build_packages[@]}" "${suite_packages[@]}" qemu-user "${cross_packages[@]}"
step_cross() {
    test_build
    local presets preset workflows=()
    # Every cross build in the table of platforms.
    mapfile -t presets < <(awk '!/^#/ && NF == 4 && $3 != "-" { print $3 }' cmake/platforms.txt)
    [ ${#presets[@]} -gt 0 ] || { echo "no cross build in cmake/platforms.txt" >&2; exit 1; }
    for preset in "${presets[@]}"; do
        workflows+=("timeout 1800 cmake --workflow --preset $preset")
    done
    side_by_side "${workflows[@]}"
}
