// The scene's music start, run at the end of every asset load.
#include "scene/music_start.h"

#include <cstdio>
#include <string>

#include "music/output.h"
#include "music/player.h"
#include "scene/assets.h"

Song* sceneSong = nullptr;

Song* loadSceneSong(const char* dataDir) {
    installStandardFileHooks();
    std::string path = std::string(dataDir) + "/" + SCENE_SONG_FILE;
    return loadSong(path.c_str(), nullptr);
}

// A window re-creation plays the song again from its beginning: the song of the previous
// run is stopped and freed before a fresh copy is loaded.
void startSceneMusic() {
    if (sceneSong) {
        stopPlayback(sceneSong);
        freeSong(sceneSong);
        sceneSong = nullptr;
    }
    installStandardFileHooks();
    if (!openOutput(44100)) {
        std::fputs("Error upon initialization\n", stdout);
        std::fflush(stdout);
    }
    sceneSong = loadSceneSong(SCENE_DATA_DIR);
    if (!sceneSong) {
        std::fputs("Error loading song\n", stdout);
        std::fflush(stdout);
    }
    startPlayback(sceneSong);
}
