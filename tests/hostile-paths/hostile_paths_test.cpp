// The loading functions the demo uses, on each hostile path: every one refuses it (the demo
// then plays silent or draws untextured) within a few seconds, without crashing, reading
// out of bounds or waiting on a FIFO. Each load runs in a child process so that a hang or a
// crash fails its case alone.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "glpng/glpng.h"
#include "hostile_files.h"
#include "image/dib.h"
#include "music/player.h"

// Found by the printer through the case's own (global) namespace.
void PrintTo(const HostileCase& hostile, std::ostream* out) {
    *out << hostile.name;
}

namespace {

const unsigned CHILD_ALARM_SECONDS = 20;
const double ALLOWED_SECONDS = 5.0;
const uid_t NOBODY = 65534;

bool loadXm(const char* path) {
    installStandardFileHooks();
    Song* song = loadSong(path, nullptr);
    freeSong(song);
    return song != nullptr;
}

bool loadDib(const char* path) {
    ImageRGB* image = readDibFile(path);
    releaseImage(image);
    return image != nullptr;
}

// pngBind's way from a path to texels, which needs no GL context: a texture could not be
// made here, so pngBind itself would come back empty even for a file that decodes.
bool loadPng(const char* path) {
    PngImage image;
    const bool decoded = loadPngFile(path, true, &image);
    releasePngImage(&image);
    return decoded;
}

struct Loader {
    const char* name;
    const char* format;
    bool (*load)(const char* path);
};

const Loader LOADERS[] = {
    {"loadSong", "xm", loadXm},
    {"readDibFile", "bmp", loadDib},
    {"loadPngFile", "png", loadPng},
};

enum Outcome { REFUSED = 0, LOADED = 10, CANNOT_DROP_ROOT = 11 };

// Exit status of the child that loads path: REFUSED, LOADED or CANNOT_DROP_ROOT; -1 for a
// signal (the alarm of a hang, or a crash), anything else for a sanitizer's report.
int loadInChild(const Loader& loader, const std::string& path, bool asNobody, double* seconds) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        alarm(CHILD_ALARM_SECONDS);
        if (asNobody && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
                _exit(CANNOT_DROP_ROOT);
        }
        _exit(loader.load(path.c_str()) ? LOADED : REFUSED);
    }
    int status = 0;
    waitpid(child, &status, 0);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFSIGNALED(status)) {
        fprintf(stderr, "child ended by signal %d%s\n", WTERMSIG(status),
                WTERMSIG(status) == SIGALRM ? " (hung)" : "");
        return -1;
    }
    return WEXITSTATUS(status);
}

void PrintTo(const Loader& loader, std::ostream* out) {
    *out << loader.name;
}

class HostilePath : public testing::TestWithParam<std::tuple<Loader, HostileCase>> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillo-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Reachable by nobody, for the unreadable case.
        chmod(folder.c_str(), 0755);
        path = folder + "/data.file";
    }
    void TearDown() override {
        if (!folder.empty()) {
            EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
        }
    }
    std::string folder, path;
};

TEST_P(HostilePath, IsRefusedPromptly) {
    const Loader& loader = std::get<0>(GetParam());
    const HostileCase& hostile = std::get<1>(GetParam());
    ASSERT_TRUE(makeHostileFile(path, hostile.kind, hostileHeader(loader.format)));
    double seconds = 0;
    int outcome = loadInChild(loader, path, hostile.kind == HostileKind::UNREADABLE, &seconds);
    if (outcome == CANNOT_DROP_ROOT) {
        GTEST_SKIP() << "cannot become nobody, and root reads any file";
    }
    EXPECT_EQ(outcome, REFUSED) << loader.name << " on " << hostile.name
                                << (outcome == LOADED ? ": loaded" : ": crashed or hung");
    EXPECT_LT(seconds, ALLOWED_SECONDS) << loader.name << " on " << hostile.name;
}

std::string caseName(const testing::TestParamInfo<std::tuple<Loader, HostileCase>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Loaders, HostilePath,
                         testing::Combine(testing::ValuesIn(LOADERS),
                                          testing::ValuesIn(HOSTILE_CASES)),
                         caseName);

} // namespace
