// Placeholder until the wave output lands: no device, and stopping only forgets the song.
#include "music/output.h"

std::atomic<bool> stopRequested{false};
std::atomic<bool> fillBusy{false};
std::atomic<bool> threadFinished{true};

bool openOutput(uint32_t) { return false; }
void closeOutput() {}
bool startPlayback(Song* song) { return song != nullptr && false; }
bool stopPlayback(Song* song) { return song != nullptr; }
void fillBlock() {}
uint32_t outputThread(void*) { return 0; }
