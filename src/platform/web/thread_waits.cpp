// The threaded page's share of its waits: the sound output runs on a worker of its own, so
// the program waits in the browser in one piece and nothing runs between slices.
#include "platform/web/web_state.h"

int32_t waitSliceMilliseconds() {
    return -1;
}

void runBetweenWaits() {}
