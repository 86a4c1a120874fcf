// Writes a 32-channel XM that plays like a real song: one-shot drums and looping tones of
// both loop kinds, 8- and 16-bit, notes that start and stop every few rows on every channel,
// rests, volume slides, portamento and vibrato. The peer comparison's typical case.
#pragma once

bool writeSongLikeXm(const char* path);
