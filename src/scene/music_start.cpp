// Placeholder until the wave output lands.
#include "scene/music_start.h"

void startSceneMusic() {}
