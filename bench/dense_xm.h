// Writes a 32-channel XM in which every channel sounds all the time: the peer comparison's
// worst case for a mixer.
#pragma once

bool writeDenseXm(const char* path);
