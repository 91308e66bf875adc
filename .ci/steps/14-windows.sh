# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step windows "each Windows build's tests in cmake/windows-platforms.txt, under Wine: PE headers and imports, resources, rounding vectors, the case table, the .zip, the installer in every scenario and page by page, a signed build" \
    "${build_packages[@]}" "${suite_packages[@]}" "${windows_packages[@]}" wine wine64 wine32:i386 osslsigncode openssl python3-yaml
step_windows() {
    # The host suite first: the Windows builds run its case table under Wine.
    test_build
    local preset workflows=()
    for preset in $(windows_presets); do
        workflows+=("timeout 2400 cmake --workflow --preset $preset")
    done
    [ ${#workflows[@]} -gt 0 ] || { echo "no Windows build in cmake/windows-platforms.txt" >&2; exit 1; }
    side_by_side "${workflows[@]}"
}
