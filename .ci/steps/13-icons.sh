# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step icons "the committed PNGs, .ico and installer side picture are what cmake/make-icons.cmake makes from the SVG" \
    cmake librsvg2-bin icoutils netpbm
step_icons() {
    local made cache icon
    made=$(mktemp -d)
    cache=$(mktemp -d)
    temporary+=("$made" "$cache")
    # librsvg's font library makes its cache folder, even for no text.
    XDG_CACHE_HOME=$cache cmake -DOUT="$made" -P cmake/make-icons.cmake
    for icon in "$made"/*; do
        cmp "$icon" "src/icon/${icon##*/}" ||
            { echo "src/icon/${icon##*/} is not what the SVG makes: run cmake/make-icons.cmake" >&2; exit 1; }
    done
    [ "$(find "$made" -type f | wc -l)" -gt 0 ] || { echo "cmake/make-icons.cmake made nothing" >&2; exit 1; }
    [ "$(find "$made" -type f | wc -l)" -eq "$(find src/icon -type f ! -name '*.svg' | wc -l)" ] ||
        { echo "src/icon holds other files than cmake/make-icons.cmake makes" >&2; exit 1; }
    echo "src/icon: $(find "$made" -type f | wc -l) files, each what the SVG makes"
}
