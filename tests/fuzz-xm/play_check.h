// Loads any bytes as a module and plays a few seconds of it, checking after every piece that
// the mix, the voices and the song's playback fields stay within what the player allows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "music/song.h"

// Null when the bytes are refused or everything held; otherwise what broke first. Installs
// memory file hooks for the bytes and leaves the player's voices and channels in use. The
// demo's channel records are checked for demo songs only: the full rules keep their own.
const char* playAndCheck(const uint8_t* bytes, size_t size, SongRules rules = SongRules::DEMO);
