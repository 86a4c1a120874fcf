// The scene's music start, run by every asset load: hooks, output, song, playback.
#pragma once

void startSceneMusic();
