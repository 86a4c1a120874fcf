// libFuzzer target: any bytes that load are played for a few seconds in odd piece sizes;
// the mix must stay finite and every voice, channel and playback field within its range.
#include <cstdio>
#include <cstdlib>

#include "play_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* fault = playAndCheck(data, size);
    if (fault != nullptr) {
        fprintf(stderr, "fuzz-xm-play: %s\n", fault);
        abort();
    }
    return 0;
}
