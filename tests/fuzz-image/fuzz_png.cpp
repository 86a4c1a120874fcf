// Any bytes as a PNG file for the decoding behind pngBind; no GL involved.
#include "glpng/glpng.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    for (bool keepAlpha : {true, false}) {
        PngImage image;
        if (decodePng(copy, size, 2.2, keepAlpha, &image)) {
            unsigned sum = 0;
            for (size_t i = 0; i < size_t(image.width) * image.height * image.channels; ++i)
                sum += image.pixels[i];
            (void)sum;
            releasePngImage(&image);
        }
    }
    std::free(copy);
    return 0;
}
