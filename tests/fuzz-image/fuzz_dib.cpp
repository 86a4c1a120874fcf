// Any bytes as a bitmap file: decodeDib must refuse or decode without reading outside.
#include "image/dib.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past the end is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    DibError error;
    // A small limit keeps each run fast; the refusal of large pictures is the same path.
    ImageRGB* image = decodeDib(size ? copy : nullptr, size, &error, 1 << 22);
    if (image) {
        // Touch every output byte so an undersized buffer shows.
        unsigned sum = 0;
        for (size_t i = 0; i < size_t(image->width) * image->height * 3; ++i)
            sum += image->pixels[i];
        (void)sum;
        releaseImage(image);
    }
    std::free(copy);
    return 0;
}
