// libFuzzer target: any bytes that load are played for a few seconds in odd piece sizes, by
// the demo's rules and by the full ones; the mix must stay finite and every voice, channel
// and playback field within its range.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "music/song.h"
#include "play_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (SongRules rules : {SongRules::DEMO, SongRules::FULL}) {
        const char* fault = playAndCheck(data, size, rules);
        if (fault != nullptr) {
            fprintf(stderr, "fuzz-xm-play (%s rules): %s\n",
                    rules == SongRules::FULL ? "full" : "demo", fault);
            abort();
        }
    }
    return 0;
}
