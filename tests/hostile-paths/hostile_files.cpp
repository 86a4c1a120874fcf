#include "hostile_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const HostileCase HOSTILE_CASES[6] = {
    {"directory", HostileKind::directory}, {"unreadable", HostileKind::unreadable},
    {"fifo", HostileKind::fifo},           {"empty", HostileKind::empty},
    {"sparse2GB", HostileKind::sparse},    {"symlinkLoop", HostileKind::symlinkLoop},
};

namespace {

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
    case HostileKind::directory: return mkdir(path.c_str(), 0755) == 0 || fail("directory", path);
    case HostileKind::unreadable: return writeFile(path, header, 0, 0);
    case HostileKind::fifo: return mkfifo(path.c_str(), 0644) == 0 || fail("FIFO", path);
    case HostileKind::empty: return writeFile(path, {}, 0, 0644);
    case HostileKind::sparse: return writeFile(path, header, SPARSE_FILE_BYTES, 0644);
    case HostileKind::symlinkLoop: {
        std::string other = path + ".other";
        if (symlink(other.c_str(), path.c_str()) != 0) return fail("link", path);
        return symlink(path.c_str(), other.c_str()) == 0 || fail("link", other);
    }
    }
    return false;
}
