#!/bin/sh
# Builds the GL layer's frame check into OUT (default build/web-gl): native_frame (the scene
# through OSMesa), web_frame.js/.wasm with page.html (the scene through the layer, for
# headless Chromium) and, given a data folder, its textures as raw texels in OUT/textures,
# which both programs read (packed into the page as /textures).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/web-gl}
data=${2:-}
mkdir -p "$out/textures"
here="$root/tests/web-gl"
scene="$root/src/scene/frame.cpp $root/src/scene/view.cpp $root/src/scene/ripple.cpp
       $root/src/scene/particles.cpp $here/scene_fixture.cpp"
g++ -std=c++17 -O2 -I"$root/src" -I"$here" -o "$out/native_frame" \
    "$here/native_frame.cpp" $scene -Wl,--as-needed -lOSMesa -lGLU
if [ -n "$data" ]; then
    g++ -std=c++17 -O2 -I"$root/src" -o "$out/texture_dump" "$here/texture_dump.cpp" \
        "$root/src/image/dib.cpp" "$root/src/image/dib_convert.cpp" "$root/src/glpng/glpng.cpp" "$root/src/platform/posix/system.cpp" \
        -Wl,--as-needed -lpng -lOSMesa -pthread
    "$out/texture_dump" "$data" "$out/textures"
fi
# Debian's emcc needs Node's own modules on this path with the Node 20 of this image.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcc -std=c++17 -O2 -Wall -Wextra -I"$root/src" -I"$here" \
    -sMAX_WEBGL_VERSION=1 -sALLOW_MEMORY_GROWTH=1 --preload-file "$out/textures@/textures" \
    -o "$out/web_frame.js" "$here/web_frame.cpp" $scene "$root"/src/platform/web/gl/*.cpp
cp "$here/page.html" "$out/page.html"
