// File hooks that serve one block of memory as the only file, so a fuzz input or a fixture
// reaches the loader exactly as a file on disk would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "music/song.h"

// Installs the hooks; every open of any path then reads bytes[0..size) from the start.
// The bytes must outlive the loads that use them.
void serveMemoryFile(const uint8_t* bytes, size_t size);

// The sample-data path an input asks for with the separator byte after the module name: the
// file's own data, or a loader that fills the whole buffer it is promised (so that a short
// allocation shows under AddressSanitizer).
SampleLoader sampleLoaderFor(const uint8_t* bytes, size_t size);
