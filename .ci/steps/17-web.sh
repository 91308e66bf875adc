# shellcheck shell=bash
# shellcheck disable=SC2154 # what .ci/run and .ci/lib/ define
step web "the program compiled to WebAssembly (the web preset): the case table under node, byte for byte; the page in headless Chromium, typed, pasted, ended early, paused, run again, zoomed, and asking for nothing beyond its file" \
    git cmake make python3 nodejs emscripten chromium-headless-shell ca-certificates
step_web() {
    timeout 900 cmake --workflow --preset web
}
