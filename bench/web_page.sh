#!/usr/bin/env bash
# What the web build costs a student: the page's size, raw and gzipped, and
# how soon its first prompt shows after the page starts to load, in
# headless Chromium (the median of cold loads, each in a browser of its
# own), beside the same first prompt from the program under node and from
# the native program (build/release).
# Usage: bench/web_page.sh [loads]   (needs emscripten, node, chromium-headless-shell)
set -euo pipefail
cd "$(dirname "$0")/.."
loads=${1:-15}

for tool in em++ node chromium-headless-shell; do
    command -v "$tool" >/dev/null || { echo "web_page.sh: $tool is needed" >&2; exit 1; }
done
cmake --preset web >/dev/null && cmake --build --preset web >/dev/null
cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
playwright=$(echo build/web/npm/playwright-core@*)
node bench/web_page.js "$loads" build/web/grade-average.html build/web/grade-average.js \
    build/release/grade-average "$(command -v chromium-headless-shell)" "$playwright"
