#include "hostile_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "xm_image.h"

const HostileCase HOSTILE_CASES[6] = {
    {"directory", HostileKind::DIRECTORY}, {"unreadable", HostileKind::UNREADABLE},
    {"fifo", HostileKind::FIFO},           {"empty", HostileKind::EMPTY},
    {"sparse2GB", HostileKind::SPARSE},    {"symlinkLoop", HostileKind::SYMLINK_LOOP},
};

namespace {

// A module whose one sample claims almost 2 GB, so that a sparse file behind it has the
// data: a loader that reads it whole would take minutes and gigabytes.
Bytes xmHeader() {
    XmImage xm;
    XmInstrumentImage instrument;
    XmSampleImage sample;
    sample.lengthBytes = 0x7FF00000u;
    instrument.samples = {sample};
    xm.instruments = {instrument};
    return writeXm(xm);
}

// A bitmap of 16384 x 16384 at 24 bits: 768 MB of pixels, all inside a 2 GB file.
Bytes bmpHeader() {
    Bytes b = {'B', 'M'};
    putU32(b, 0x7FFFFFFFu);
    putU32(b, 0);
    putU32(b, 54);
    putU32(b, 40);
    putU32(b, 16384);
    putU32(b, 16384);
    putU16(b, 1);
    putU16(b, 24);
    for (int i = 0; i < 6; i++) putU32(b, 0);
    return b;
}

uint32_t crc32Of(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBig32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

// The signature and a well-formed header chunk of a 4 x 4 RGB image; a hole follows.
Bytes pngHeader() {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putBig32(b, 13);
    size_t type = b.size();
    b.insert(b.end(), {'I', 'H', 'D', 'R'});
    putBig32(b, 4);
    putBig32(b, 4);
    b.insert(b.end(), {8, 2, 0, 0, 0});
    putBig32(b, crc32Of(b.data() + type, b.size() - type));
    return b;
}

bool fail(const std::string& what, const std::string& path) {
    fprintf(stderr, "cannot make %s %s: %s\n", what.c_str(), path.c_str(), strerror(errno));
    return false;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, int64_t size,
               mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return fail("file", path);
    bool ok = bytes.empty() || write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    if (ok && size > int64_t(bytes.size())) ok = ftruncate(fd, off_t(size)) == 0;
    if (close(fd) != 0) ok = false;
    // The mode given to open is filtered by the umask; the case needs it exactly.
    if (ok) ok = chmod(path.c_str(), mode) == 0;
    return ok || fail("file", path);
}

} // namespace

bool makeHostileFile(const std::string& path, HostileKind kind,
                     const std::vector<uint8_t>& header) {
    switch (kind) {
    case HostileKind::DIRECTORY: return mkdir(path.c_str(), 0755) == 0 || fail("directory", path);
    case HostileKind::UNREADABLE: return writeFile(path, header, 0, 0);
    case HostileKind::FIFO: return mkfifo(path.c_str(), 0644) == 0 || fail("FIFO", path);
    case HostileKind::EMPTY: return writeFile(path, {}, 0, 0644);
    case HostileKind::SPARSE: return writeFile(path, header, SPARSE_FILE_BYTES, 0644);
    case HostileKind::SYMLINK_LOOP: {
        std::string other = path + ".other";
        if (symlink(other.c_str(), path.c_str()) != 0) return fail("link", path);
        return symlink(path.c_str(), other.c_str()) == 0 || fail("link", other);
    }
    }
    return false;
}

std::vector<uint8_t> hostileHeader(const std::string& format) {
    if (format == "xm") return xmHeader();
    if (format == "bmp") return bmpHeader();
    if (format == "png") return pngHeader();
    return {};
}
