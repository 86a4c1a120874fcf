// The scene's music start, run at the end of every asset load.
#include "scene/music_start.h"

#include <cstdio>

#include "music/output.h"
#include "music/player.h"
#include "scene/assets.h"

Song* sceneSong = nullptr;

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
    char path[64];
    std::snprintf(path, sizeof path, "%s/%s", SCENE_DATA_DIR, SCENE_SONG_FILE);
    sceneSong = loadSong(path, nullptr);
    if (!sceneSong) {
        std::fputs("Error loading song\n", stdout);
        std::fflush(stdout);
    }
    startPlayback(sceneSong);
}
