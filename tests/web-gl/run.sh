#!/bin/sh
# The GL layer's frame check: frame N of the scene through the layer in headless Chromium
# (SwiftShader) against the same frame from OSMesa, for textures made in code, for no
# textures, and, given a data folder (default build/run/data when it exists), for the real
# data's textures. Prints each comparison; fails if any is off by more than a mean of 6 per
# channel or has more than 1 % of its pixels off by more than 64.
# Usage: tests/web-gl/run.sh [DATA_DIR]   (needs emscripten, chromium, chromium-driver,
# python3-selenium, python3-numpy, libosmesa6-dev, libpng-dev)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/web-gl"
data=${1:-}
if [ -z "$data" ] && [ -d "$root/build/run/data" ]; then data="$root/build/run/data"; fi
start=$(date +%s)
"$root/tests/web-gl/build.sh" "$out" "$data"
status=0
check() { /usr/bin/python3 "$root/tests/web-gl/compare.py" "$out" "$@" || status=1; }
check 1 generated
check 200 generated
check 200 untextured
if [ -n "$data" ]; then
    check 1 textures
    check 200 textures
fi
echo "web-gl: $(($(date +%s) - start)) s"
exit $status
