#!/bin/sh
# Builds the two programs of the GL layer's frame check into OUT (default build/web-gl):
# native_frame (the scene through OSMesa) and web_frame.js/.wasm with page.html (the scene
# through the layer, for headless Chromium).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/web-gl}
mkdir -p "$out"
scene="$root/src/scene/frame.cpp $root/src/scene/view.cpp $root/src/scene/ripple.cpp
       $root/src/scene/particles.cpp $root/tests/web-gl/scene_fixture.cpp"
g++ -std=c++17 -O2 -I"$root/src" -I"$root/tests/web-gl" -o "$out/native_frame" \
    "$root/tests/web-gl/native_frame.cpp" $scene -Wl,--as-needed -lOSMesa -lGLU
# Debian's emcc needs Node's own modules on this path with the Node 20 of this image.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcc -std=c++17 -O2 -Wall -Wextra -I"$root/src" -I"$root/tests/web-gl" \
    -sMAX_WEBGL_VERSION=1 -sALLOW_MEMORY_GROWTH=1 -o "$out/web_frame.js" \
    "$root/tests/web-gl/web_frame.cpp" $scene "$root"/src/platform/web/gl/*.cpp
cp "$root/tests/web-gl/page.html" "$out/page.html"
