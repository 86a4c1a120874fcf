// The full rules' tick engine: the XM format as its tracker plays it. The loader installs
// processFullTick as Song::tickHandler for a song loaded with SongRules::FULL; the mixer is
// shared with the demo's rules and knows nothing of either.
#pragma once

struct Song;

// One tick of a full-rules song: rows, effects, volume column, envelopes, auto-vibrato,
// and the push of the result into the voices.
void processFullTick(Song* song);

// Resets the full rules' own channel state for a playback start; resetPlayback calls it for
// a full-rules song after the shared reset.
void resetFullRules(Song* song);
