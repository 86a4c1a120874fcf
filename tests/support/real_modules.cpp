/*
 * Collects XM module paths from a fixed list of folders and turns each one into a test name.
 * realModulePaths skips folders that fail to open, keeps entries whose names end in ".xm" in any
 * case, and sorts the full paths so the order does not depend on directory listing order.
 * moduleTestName drops the folder and the three-character extension, then keeps letters and
 * digits.
 */
#include "real_modules.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>

namespace {

const char* const MODULE_FOLDERS[] = {
    "/usr/share/games/heroes/mod",
    "/usr/share/games/flobopuyo/sfx",
    "/usr/share/games/vodovod",
    "/usr/share/games/njam/data",
};

bool endsWithXm(const std::string& name) {
    if (name.size() < 3) return false;
    std::string tail = name.substr(name.size() - 3);
    // Lower-cased, so ".XM" and ".Xm" match too.
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".xm";
}

} // namespace

std::vector<std::string> realModulePaths() {
    std::vector<std::string> paths;
    for (const char* folder : MODULE_FOLDERS) {
        DIR* dir = opendir(folder);
        if (dir == nullptr) continue;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (endsWithXm(name)) paths.push_back(std::string(folder) + "/" + name);
        }
        closedir(dir);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string moduleTestName(const std::string& path) {
    std::string name;
    size_t slash = path.find_last_of('/');
    // For "/a/Mod_1.xm" the slash is at 2, the substring is "Mod_1" and the name is "Mod1".
    for (char c : path.substr(slash + 1, path.size() - slash - 4)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name;
}
