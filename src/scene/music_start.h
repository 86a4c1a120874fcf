// The scene's music start, run by every asset load: hooks, output, song, playback.
#pragma once

struct Song;

// The song's file name inside the data folder.
const char* const SCENE_SONG_FILE = "ZidiDizev.XM";

// The song the demo plays; null before the first start and when it could not be loaded.
extern Song* sceneSong;

void startSceneMusic();
