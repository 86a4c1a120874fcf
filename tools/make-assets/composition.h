// The song "ZidiDizev": intro, main, break, main again, climax; loops to the first main
// section. 130 BPM at speed 6, 14 channels.
#pragma once

#include "xm_writer.h"

enum : int32_t {
    SONG_CHANNELS = 14,
    SONG_BPM = 130,
    SONG_SPEED = 6,
    SONG_RESTART = 2,
};

XmModule composeSong();
