// The song's instruments: samples synthesised here, one per instrument.
#pragma once

#include <vector>

#include "xm_writer.h"

// 1-based instrument numbers as the patterns use them.
enum : uint8_t {
    INS_KICK = 1,
    INS_SNARE,
    INS_CLOSED_HAT,
    INS_OPEN_HAT,
    INS_BASS,
    INS_LEAD,
    INS_ECHO,
    INS_ARP,
    INS_PAD_LEFT,
    INS_PAD_RIGHT,
    INS_RISER,
    INS_CRASH,
    INSTRUMENT_TOTAL = INS_CRASH,
};

// Every sample is made at this rate and tuned with a relative note of +24, so that pattern
// note C-4 plays it at this rate; a 128-frame cycle then sounds as (nearly) middle C.
const double SAMPLE_RATE = 33452.0;

std::vector<XmInstrument> makeInstruments();
