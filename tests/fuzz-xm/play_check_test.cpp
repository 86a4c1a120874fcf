// The play fuzzer's checks as a unit test: the real modules of the test packages play within
// range by both rule sets (under AddressSanitizer and UndefinedBehaviorSanitizer in the
// sanitizer build).
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "real_modules.h"
#include "play_check.h"

namespace {

std::vector<uint8_t> readWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    return bytes;
}

TEST(PlayCheck, RealModulesStayInRange) {
    std::vector<std::string> paths = realModulePaths();
    if (paths.empty()) GTEST_SKIP() << "no real modules installed";
    for (const std::string& path : paths) {
        std::vector<uint8_t> bytes = readWhole(path);
        ASSERT_FALSE(bytes.empty()) << path;
        for (SongRules rules : {SongRules::DEMO, SongRules::FULL}) {
            const char* fault = playAndCheck(bytes.data(), bytes.size(), rules);
            EXPECT_EQ(fault, nullptr)
                << path << (rules == SongRules::FULL ? " (full)" : " (demo)") << ": " << fault;
        }
    }
}

} // namespace
