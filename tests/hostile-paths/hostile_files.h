// Paths that are not the file a loader expects: a directory, a file only root may read, a
// FIFO with no writer, an empty file, a 2 GB sparse file that starts with a valid header,
// and a symbolic link loop. Used by the library table test and the xmrender table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class HostileKind { DIRECTORY, UNREADABLE, FIFO, EMPTY, SPARSE, SYMLINK_LOOP };

struct HostileCase {
    const char* name;
    HostileKind kind;
};

extern const HostileCase HOSTILE_CASES[6];

// Makes the path kind stands for inside folder (which must exist), beginning with header
// where the kind has content. False with a message on stderr when it cannot be made.
bool makeHostileFile(const std::string& path, HostileKind kind, const std::vector<uint8_t>& header);

// The start of a sparse file of format "xm", "bmp" or "png": a valid header whose data,
// as declared, fills most of the 2 GB (so a reader that trusts it reads gigabytes).
std::vector<uint8_t> hostileHeader(const std::string& format);

// Size of the sparse file: 2 GB.
const int64_t SPARSE_FILE_BYTES = int64_t(1) << 31;
