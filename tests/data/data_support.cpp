/*
 * Helpers for the data tests: paths under the build folder, the list of generated file names,
 * whole-file reading, and shell commands judged by their exit status.
 */
#include "data_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

std::string builtDataDir() {
    return std::string(QUILLO_BUILD_DIR) + "/data";
}

std::string artefactDir() {
    const char* dir = std::getenv("QUILLO_ARTEFACTS");
    // An empty QUILLO_ARTEFACTS counts as unset; a failing mkdir, for example on a folder that
    // already exists, is ignored.
    std::string path = dir && *dir ? dir : QUILLO_BUILD_DIR;
    mkdir(path.c_str(), 0777);
    return path;
}

std::vector<std::string> expectedDataFiles() {
    std::vector<std::string> names = {"b.bmp", "b3.bmp", "blanc.bmp"};
    for (int n = 1; n <= 42; n++) names.push_back(std::to_string(n) + (n <= 11 ? ".png" : ".PNG"));
    names.push_back("back.png");
    names.push_back("ZidiDizev.XM");
    return names;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    // An empty file gives true with no bytes; only a failed open returns false.
    bytes.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

bool runCommand(const std::string& command) {
    // Only a zero status from std::system counts as success.
    return std::system(command.c_str()) == 0;
}
