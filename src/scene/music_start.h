// The scene's music start, run by every asset load: hooks, output, song, playback.
#pragma once

struct Song;

// The song's file name inside the data folder.
const char* const SCENE_SONG_FILE = "ZidiDizev.XM";

// The song the demo plays; null before the first start and when it could not be loaded.
extern Song* sceneSong;

// The scene's song from a data folder, read through the standard file hooks (which this
// installs); null when it cannot be loaded. The caller frees it.
Song* loadSceneSong(const char* dataDir);

void startSceneMusic();
