#include "music/full_tick.h"

#include "music/sequencer.h"
#include "music/song.h"

void processFullTick(Song* song) {
    processTick(song);
}

void resetFullRules(Song* song) {
    (void)song;
}
