// One small module per behaviour of the full rules, each rendered by our player under the full
// rules and by libopenmpt and judged by the fidelity comparison's fixed thresholds. Each row
// also proves that it can see its behaviour: libopenmpt's own render of the module with the
// behaviour taken out must be judged not close to the real one, and where the demo's rules do
// not play the behaviour, their render must be judged not close either.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fidelity.h"
#include "xm_writer.h"

namespace {

// Rows whose behaviour the full rules do not play yet. They are still rendered and their
// sensitivity still checked; only the verdict on ours is skipped. Shrink this list as
// behaviours land; every row is played now.
const std::vector<const char*> NOT_YET_PLAYED = {};

const int CHANNELS = 2;
const int ROWS = 32;
const double TWO_PI = 6.283185307179586;

// What of a cell is the row's behaviour, and so what the version without it leaves out.
enum class Part { NONE, EFFECT, VOLUME, CELL };

struct Event {
    int pattern, row, channel;
    const char* note; // "C-5", "===" key off, "" none
    int instrument;
    int effect, param;
    Part behaviour;
    int volume; // the volume column, 0 empty
};

// Changes a row makes to the module beyond its cells (instruments' envelopes, the layout...),
// and to its bytes; with is false for the version without the row's behaviour.
typedef void (*ModuleShape)(XmModule& module, bool with);
typedef void (*ByteShape)(Bytes& bytes, bool with);

struct Row {
    const char* name;
    const char* shows;
    bool demoLacks; // the demo's rules do not play it
    std::vector<Event> events;
    int patterns;
    ModuleShape shape;
    ByteShape bytes;
    // A way of storing the music: there is no version without it to hear, so only the demo's
    // rules, which refuse it or misread it, show that the row sees it.
    bool storage;
};

uint8_t noteNumber(const char* text) {
    if (text[0] == 0) return 0;
    if (std::strcmp(text, "===") == 0) return XM_KEY_OFF;
    static const char* const names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int k = 0; k < 12; ++k) {
        if (std::strncmp(text, names[k], 2) == 0) return uint8_t(12 * (text[2] - '0') + k + 1);
    }
    return 0;
}

// A steady tone with a few harmonics, whole periods long so that it loops cleanly.
XmInstrument toneInstrument(const char* name, double period, int harmonics) {
    XmInstrument instrument;
    instrument.name = name;
    XmSample& s = instrument.sample;
    s.frames.resize(size_t(period * 16));
    for (size_t k = 0; k < s.frames.size(); ++k) {
        double v = 0;
        for (int h = 1; h <= harmonics; ++h) v += std::sin(TWO_PI * h * double(k) / period) / h;
        s.frames[k] = int16_t(12000 * v);
    }
    s.loop = XmLoop::Forward;
    s.loopStart = 0;
    s.loopLength = uint32_t(s.frames.size());
    return instrument;
}

// A one-shot sample whose sound changes along its length (a falling chirp over a third of a
// second at C-4), so that where a note starts in it is heard.
XmInstrument chirpInstrument() {
    XmInstrument instrument;
    instrument.name = "chirp";
    XmSample& s = instrument.sample;
    s.frames.resize(12000);
    double phase = 0;
    for (size_t k = 0; k < s.frames.size(); ++k) {
        double hz = 1600.0 - 1400.0 * double(k) / double(s.frames.size());
        phase += TWO_PI * hz / 8363.0;
        s.frames[k] = int16_t(14000 * std::sin(phase));
    }
    return instrument;
}

// Written under the test's temporary folder, named by process so that runs of the same test
// from several builds at once never share a file; what is written is removed at the end
// unless the test failed or QUILLO_FIDELITY_KEEP is set, so that fidelity_compare can be run
// on a row that differs.
struct ModuleFiles {
    std::vector<std::string> paths;
    ~ModuleFiles() {
        if (::testing::Test::HasFailure() || std::getenv("QUILLO_FIDELITY_KEEP") != nullptr) {
            return;
        }
        for (const std::string& path : paths) std::remove(path.c_str());
    }
};

std::string writeModule(const Row& row, bool withBehaviour, const char* purpose,
                        ModuleFiles* files) {
    XmModule m;
    m.name = row.name;
    m.channelCount = CHANNELS;
    for (int p = 0; p < row.patterns; ++p) {
        m.orders.push_back(uint8_t(p));
        m.patterns.push_back(emptyPattern(CHANNELS, ROWS));
    }
    m.instruments = {toneInstrument("tone", 32, 4), toneInstrument("reed", 20, 7),
                     chirpInstrument(), toneInstrument("edge", 32, 2)};
    // Tuned a quarter tone up, to the edge between two of the comparison's semitone bands:
    // pitch changes too small to leave a band still move energy from one to the other.
    m.instruments[3].sample.finetune = 64;
    for (const Event& e : row.events) {
        if (!withBehaviour && e.behaviour == Part::CELL) continue;
        if (!withBehaviour && e.behaviour == Part::VOLUME) continue;
        // Events on one cell add up: a note from one, an effect from another.
        XmCell& c = cellAt(m.patterns[size_t(e.pattern)], CHANNELS, e.row, e.channel);
        if (e.note[0] != 0) c.note = noteNumber(e.note);
        if (e.instrument != 0) c.instrument = uint8_t(e.instrument);
        bool hasEffect = e.effect != 0 || e.param != 0 || e.behaviour == Part::EFFECT;
        if (hasEffect && (withBehaviour || e.behaviour != Part::EFFECT)) {
            c.effect = uint8_t(e.effect);
            c.param = uint8_t(e.param);
        }
        if (e.volume != 0) c.volume = uint8_t(e.volume);
    }
    if (row.shape != nullptr) row.shape(m, withBehaviour);
    Bytes bytes = serialiseXm(m);
    if (row.bytes != nullptr) row.bytes(bytes, withBehaviour);
    std::string path = ::testing::TempDir() + "fidelity-" + std::to_string(getpid()) + "-" +
                       purpose + "-" + row.name + (withBehaviour ? "" : "-without") + ".xm";
    files->paths.push_back(path);
    return writeFileBytes(path, bytes) ? path : std::string();
}

// Cells: (pattern 0 unless given) row, channel, note, instrument, effect, parameter.
Event at(int row, int channel, const char* note, int instrument, int effect = 0, int param = 0,
         Part part = Part::NONE) {
    return Event{0, row, channel, note, instrument, effect, param, part, 0};
}
// A volume column command, the row's behaviour.
Event volumeAt(int row, int channel, const char* note, int instrument, int volume) {
    return Event{0, row, channel, note, instrument, 0, 0, Part::VOLUME, volume};
}
void volumeRun(std::vector<Event>& events, int channel, int first, int last, int volume) {
    for (int r = first; r <= last; ++r) events.push_back(volumeAt(r, channel, "", 0, volume));
}

// The row's behaviour: an effect on every row from first to last, parameter param on the
// first and memory (zero) or the same parameter after.
void effectRun(std::vector<Event>& events, int channel, int first, int last, int effect, int param,
               bool memory) {
    for (int r = first; r <= last; ++r) {
        events.push_back(
            at(r, channel, "", 0, effect, r == first || !memory ? param : 0, Part::EFFECT));
    }
}

// Effect numbers as the file holds them: 0..9, then A = 10 up to X = 33.
enum : int {
    ARPEGGIO = 0x0,
    PORTA_UP = 0x1,
    PORTA_DOWN = 0x2,
    TONE_PORTA = 0x3,
    VIBRATO = 0x4,
    TONE_PORTA_VOLUME_SLIDE = 0x5,
    VIBRATO_VOLUME_SLIDE = 0x6,
    TREMOLO = 0x7,
    SET_PANNING = 0x8,
    SAMPLE_OFFSET = 0x9,
    VOLUME_SLIDE = 0xA,
    POSITION_JUMP = 0xB,
    SET_VOLUME = 0xC,
    PATTERN_BREAK = 0xD,
    EXTENDED = 0xE,
    SPEED_TEMPO = 0xF,
    GLOBAL_VOLUME = 16,         // G
    GLOBAL_VOLUME_SLIDE = 17,   // H
    KEY_OFF = 20,               // K
    SET_ENVELOPE_POSITION = 21, // L
    PANNING_SLIDE = 25,         // P
    MULTI_RETRIG = 27,          // R
    TREMOR = 29,                // T
    EXTRA_FINE_PORTA = 33,      // X
};

const int TONE = 1, REED = 2, CHIRP = 3, EDGE = 4;

// A note on every interval-th row from first to last, alternating between two pitches, so
// that when a note sounds is heard.
void noteRun(std::vector<Event>& events, int first, int last, int interval, const char* a,
             const char* b, int instrument) {
    for (int r = first, k = 0; r <= last; r += interval, ++k) {
        events.push_back(at(r, 0, k % 2 ? b : a, instrument));
    }
}

XmEnvelope envelope(std::vector<XmEnvelopePoint> points) {
    XmEnvelope e;
    e.points = std::move(points);
    e.on = true;
    return e;
}

// Instrument 1 holds at full volume until released, then falls and rises again.
void volumeEnvelopeWithSustain(XmModule& m, bool with) {
    XmEnvelope& e = m.instruments[0].volumeEnvelope;
    e = envelope({{0, 64}, {6, 40}, {12, 64}, {30, 8}, {60, 48}});
    e.sustain = true;
    e.sustainPoint = 2;
    e.on = with;
}

// Instrument 1 swells and fades over and over.
void volumeEnvelopeWithLoop(XmModule& m, bool with) {
    XmEnvelope& e = m.instruments[0].volumeEnvelope;
    e = envelope({{0, 0}, {8, 64}, {20, 12}, {30, 64}});
    e.loop = true;
    e.loopStart = 1;
    e.loopEnd = 2;
    e.on = with;
}

// Instrument 1 sweeps from the left to the right and back, then sits a little right.
void panningEnvelope(XmModule& m, bool with) {
    XmEnvelope& e = m.instruments[0].panningEnvelope;
    e = envelope({{0, 0}, {30, 64}, {60, 0}, {90, 48}});
    e.on = with;
}

// Instrument 1 holds at full volume until released, then fades out.
void fadeout(XmModule& m, bool with) {
    XmEnvelope& e = m.instruments[0].volumeEnvelope;
    e = envelope({{0, 64}, {10, 64}});
    e.sustain = true;
    e.sustainPoint = 0;
    m.instruments[0].fadeout = with ? 0x300 : 0;
}

// Instrument 1 falls from full volume to silence over 64 ticks.
void fallingEnvelope(XmModule& m, bool) {
    m.instruments[0].volumeEnvelope = envelope({{0, 64}, {64, 0}});
}

void autoVibrato(XmModule& m, bool with) {
    XmInstrument& i = m.instruments[3];
    i.vibratoType = 0;
    i.vibratoDepth = with ? 12 : 0;
    i.vibratoRate = 10;
}

void autoVibratoSquare(XmModule& m, bool with) {
    XmInstrument& i = m.instruments[3];
    i.vibratoType = with ? 1 : 0;
    i.vibratoDepth = 15;
    i.vibratoRate = 6;
}

void autoVibratoRamp(XmModule& m, bool with) {
    XmInstrument& i = m.instruments[3];
    i.vibratoType = with ? 2 : 0;
    i.vibratoDepth = 15;
    i.vibratoRate = 6;
}

void autoVibratoSweep(XmModule& m, bool with) {
    XmInstrument& i = m.instruments[3];
    i.vibratoType = 0;
    i.vibratoDepth = 15;
    i.vibratoRate = 8;
    i.vibratoSweep = with ? 60 : 0;
}

void amigaTable(XmModule& m, bool with) {
    m.linearTable = !with;
}

void layout102(XmModule& m, bool with) {
    m.version = with ? 0x0102 : 0x0104;
}

// Instrument 1 has 20 samples; notes from C-5 up play the last, a different tone.
void manySamples(XmModule& m, bool) {
    XmInstrument& i = m.instruments[0];
    XmInstrument reed = m.instruments[1];
    for (int k = 1; k < 20; ++k) i.moreSamples.push_back(k == 19 ? reed.sample : i.sample);
    for (int n = 60; n < 96; ++n) i.sampleMap[n] = 19;
}

// Instrument 2 becomes an 8-bit triangle wave stored as ADPCM; its steps of 32 are in the
// coding's table, so it comes back exactly.
void adpcmSample(XmModule& m, bool with) {
    XmSample& s = m.instruments[1].sample;
    s.frames.clear();
    for (int k = 0; k < 8 * 64; ++k) {
        static const int shape[8] = {0, 32, 64, 96, 64, 32, 0, -32};
        s.frames.push_back(int16_t(shape[k % 8] * 256));
    }
    s.sixteenBit = false;
    s.adpcm = with;
    s.loop = XmLoop::Forward;
    s.loopStart = 0;
    s.loopLength = uint32_t(s.frames.size());
}

uint32_t u32At(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint32_t u16At(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
void putU32At(Bytes& b, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(value >> (8 * k));
}

// Where each pattern and each instrument starts in a module written in the 1.04 layout.
struct Layout {
    std::vector<size_t> patterns, instruments;
};
Layout layoutOf(const Bytes& b) {
    Layout l;
    size_t at = 60 + u32At(b, 60);
    for (uint32_t p = 0; p < u16At(b, 70); ++p) {
        l.patterns.push_back(at);
        at += u32At(b, at) + u16At(b, at + 7);
    }
    for (uint32_t i = 0; i < u16At(b, 72); ++i) {
        l.instruments.push_back(at);
        uint32_t samples = u16At(b, at + 27);
        uint32_t headerSize = samples > 0 ? u32At(b, at + 29) : 0;
        size_t sampleHeaders = at + u32At(b, at);
        uint32_t data = 0;
        for (uint32_t k = 0; k < samples; ++k) data += u32At(b, sampleHeaders + k * headerSize);
        at = sampleHeaders + samples * headerSize + data;
    }
    return l;
}

// Pattern headers 4 bytes longer than their fields, as their length field says.
void longPatternHeaders(Bytes& b, bool with) {
    if (!with) return;
    Layout l = layoutOf(b);
    for (size_t k = l.patterns.size(); k-- > 0;) {
        size_t at = l.patterns[k];
        uint32_t length = u32At(b, at);
        putU32At(b, at, length + 4);
        b.insert(b.begin() + long(at + length), 4, 0);
    }
}

// Sample headers 4 bytes longer than their fields, as each instrument's field says.
void longSampleHeaders(Bytes& b, bool with) {
    if (!with) return;
    Layout l = layoutOf(b);
    for (size_t k = l.instruments.size(); k-- > 0;) {
        size_t at = l.instruments[k];
        uint32_t samples = u16At(b, at + 27);
        if (samples == 0) continue;
        uint32_t headerSize = u32At(b, at + 29);
        putU32At(b, at + 29, headerSize + 4);
        size_t first = at + u32At(b, at);
        for (uint32_t s = samples; s-- > 0;) {
            b.insert(b.begin() + long(first + (s + 1) * headerSize), 4, 0);
        }
    }
}

// The file ends where its last instrument would begin.
void truncatedBeforeLastInstrument(Bytes& b, bool with) {
    if (with) b.resize(layoutOf(b).instruments.back());
}

std::vector<Row> rows() {
    std::vector<Row> list;
    auto row = [&](const char* name, const char* shows, bool demoLacks, int patterns = 1,
                   ModuleShape shape = nullptr, ByteShape bytes = nullptr, bool storage = false) {
        list.push_back(Row{name, shows, demoLacks, {}, patterns, shape, bytes, storage});
        return &list.back().events;
    };
    std::vector<Event>* e;

    e = row("arpeggio", "0xy: the note, x and y semitones up, in turn each tick", true);
    e->push_back(at(0, 0, "C-5", TONE));
    effectRun(*e, 0, 0, 31, ARPEGGIO, 0x47, false);

    e = row("porta_up", "1xx slides up each tick but the first; 100 takes the last", false);
    e->push_back(at(0, 0, "C-4", TONE));
    effectRun(*e, 0, 0, 11, PORTA_UP, 0x02, true);
    e->push_back(at(16, 0, "C-4", TONE));
    effectRun(*e, 0, 16, 27, PORTA_UP, 0x00, true);

    e = row("porta_down", "2xx slides down each tick but the first; 200 takes the last", false);
    e->push_back(at(0, 0, "C-6", TONE));
    effectRun(*e, 0, 0, 11, PORTA_DOWN, 0x02, true);
    e->push_back(at(16, 0, "C-6", TONE));
    effectRun(*e, 0, 16, 27, PORTA_DOWN, 0x00, true);

    e = row("tone_porta", "3xx slides to the row's note; 300 keeps the speed", false);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(4, 0, "G-5", 0));
    effectRun(*e, 0, 4, 13, TONE_PORTA, 0x04, true);
    e->push_back(at(16, 0, "C-5", 0));
    effectRun(*e, 0, 16, 27, TONE_PORTA, 0x00, true);

    e = row("vibrato", "4xy swings the pitch; 400 keeps speed and depth", false);
    e->push_back(at(0, 0, "C-5", TONE));
    effectRun(*e, 0, 0, 31, VIBRATO, 0x4C, true);

    e = row("tone_porta_volume_slide", "5xy goes on sliding to the note and slides the volume",
            true);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(2, 0, "G-5", 0, TONE_PORTA, 0x02));
    effectRun(*e, 0, 3, 12, TONE_PORTA_VOLUME_SLIDE, 0x01, false);

    e = row("vibrato_volume_slide", "6xy goes on with the vibrato and slides the volume", false);
    e->push_back(at(0, 0, "C-5", TONE, VIBRATO, 0x4C));
    effectRun(*e, 0, 1, 10, VIBRATO_VOLUME_SLIDE, 0x01, false);

    e = row("tremolo", "7xy swings the volume; 700 keeps speed and depth", true);
    e->push_back(at(0, 0, "C-5", TONE));
    effectRun(*e, 0, 0, 31, TREMOLO, 0x4F, true);

    e = row("set_panning", "8xx places the channel from left to right", true);
    e->push_back(at(0, 0, "C-5", TONE, SET_PANNING, 0x00, Part::EFFECT));
    e->push_back(at(8, 0, "", 0, SET_PANNING, 0xFF, Part::EFFECT));
    e->push_back(at(16, 0, "", 0, SET_PANNING, 0x40, Part::EFFECT));
    e->push_back(at(24, 0, "", 0, SET_PANNING, 0xD0, Part::EFFECT));

    e = row("sample_offset", "9xx starts the note xx00 frames in; 900 takes the last", true);
    for (int r = 0; r < 32; r += 4) {
        static const int offsets[] = {0x10, 0x00, 0x20, 0x00, 0x08, 0x00, 0x18, 0x00};
        e->push_back(at(r, 0, "C-4", CHIRP, SAMPLE_OFFSET, offsets[r / 4], Part::EFFECT));
    }

    e = row("sample_offset_past_end", "9xx beyond the sample's end plays nothing", true);
    for (int r = 0; r < 32; r += 8) {
        static const int offsets[] = {0x40, 0x00, 0x08, 0x60};
        e->push_back(at(r, 0, "C-4", CHIRP, SAMPLE_OFFSET, offsets[r / 8], Part::EFFECT));
    }

    e = row("volume_slide", "Axy slides the volume each tick but the first; A00 the last", false);
    e->push_back(at(0, 0, "C-5", TONE));
    effectRun(*e, 0, 1, 8, VOLUME_SLIDE, 0x01, true);
    effectRun(*e, 0, 16, 24, VOLUME_SLIDE, 0x20, true);

    e = row("position_jump", "Bxx goes on at order xx after this row", false, 3);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(11, 0, "", 0, POSITION_JUMP, 0x02, Part::EFFECT));
    e->push_back(Event{1, 0, 0, "E-5", REED, 0, 0, Part::NONE, 0});
    e->push_back(Event{2, 0, 0, "G-4", TONE, 0, 0, Part::NONE, 0});

    e = row("set_volume", "Cxx sets the volume", false);
    e->push_back(at(0, 0, "C-5", TONE, SET_VOLUME, 0x40));
    e->push_back(at(8, 0, "", 0, SET_VOLUME, 0x08, Part::EFFECT));
    e->push_back(at(16, 0, "", 0, SET_VOLUME, 0x30, Part::EFFECT));
    e->push_back(at(24, 0, "", 0, SET_VOLUME, 0x0C, Part::EFFECT));

    e = row("quiet_volumes", "volumes 1 to 4 keep their level as well as loud ones", true);
    e->push_back(at(0, 0, "C-5", TONE, SET_VOLUME, 0x04));
    e->push_back(at(8, 0, "", 0, SET_VOLUME, 0x01, Part::EFFECT));
    e->push_back(at(16, 0, "", 0, SET_VOLUME, 0x03, Part::EFFECT));
    e->push_back(at(24, 0, "", 0, SET_VOLUME, 0x02, Part::EFFECT));

    e = row("pattern_break", "Dxx goes on at row xx (decimal digits) of the next order", false, 2);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(8, 0, "", 0, PATTERN_BREAK, 0x16, Part::EFFECT));
    e->push_back(Event{1, 4, 0, "E-5", REED, 0, 0, Part::NONE, 0});
    e->push_back(Event{1, 16, 0, "G-5", TONE, 0, 0, Part::NONE, 0});

    e = row("fine_porta_up", "E1x slides up once on the row's first tick; E10 the last", true);
    e->push_back(at(0, 0, "C-4", TONE));
    effectRun(*e, 0, 1, 12, EXTENDED, 0x1F, false);
    e->push_back(at(16, 0, "C-4", TONE));
    effectRun(*e, 0, 16, 28, EXTENDED, 0x10, false);
    e->back().param = 0x1F;
    (*e)[e->size() - 13].param = 0x1C;

    e = row("fine_porta_down", "E2x slides down once on the row's first tick; E20 the last", true);
    e->push_back(at(0, 0, "C-6", TONE));
    effectRun(*e, 0, 1, 12, EXTENDED, 0x2F, false);
    e->push_back(at(16, 0, "C-6", TONE));
    effectRun(*e, 0, 16, 28, EXTENDED, 0x20, false);
    (*e)[e->size() - 13].param = 0x2C;

    e = row("glissando", "E31 makes tone portamento move in whole semitones", true);
    e->push_back(at(0, 0, "C-5", TONE, EXTENDED, 0x31, Part::EFFECT));
    e->push_back(at(2, 0, "C-6", 0));
    effectRun(*e, 0, 2, 31, TONE_PORTA, 0x01, true);

    e = row("vibrato_waveform", "E4x chooses the vibrato's wave: square", true);
    e->push_back(at(0, 0, "C-5", TONE, EXTENDED, 0x42, Part::EFFECT));
    effectRun(*e, 0, 1, 31, VIBRATO, 0x2F, true);
    for (Event& v : *e) {
        if (v.effect == VIBRATO) v.behaviour = Part::NONE;
    }

    e = row("set_finetune", "E5x sets the note's finetune (E50: a semitone down)", true);
    for (int r = 0; r < 32; r += 4) {
        e->push_back(at(r, 0, r % 8 ? "G-5" : "C-5", TONE, EXTENDED, 0x50, Part::EFFECT));
    }

    e = row("pattern_loop", "E60 marks a loop's start, E6x plays back to it x times", true);
    noteRun(*e, 0, 31, 2, "C-5", "G-5", TONE);
    e->push_back(at(4, 0, "", 0, EXTENDED, 0x60, Part::EFFECT));
    e->push_back(at(9, 0, "C-6", TONE, EXTENDED, 0x62, Part::EFFECT));

    e = row("tremolo_waveform", "E7x chooses the tremolo's wave: square", true);
    e->push_back(at(0, 0, "C-5", TONE, EXTENDED, 0x72, Part::EFFECT));
    effectRun(*e, 0, 1, 31, TREMOLO, 0x2F, true);
    for (Event& v : *e) {
        if (v.effect == TREMOLO) v.behaviour = Part::NONE;
    }

    e = row("retrigger", "E9x starts the note again every x ticks", true);
    e->push_back(at(0, 0, "C-4", CHIRP));
    effectRun(*e, 0, 0, 31, EXTENDED, 0x93, false);

    e = row("fine_volume_slides", "EAx and EBx slide the volume once on the row's first tick",
            true);
    e->push_back(at(0, 0, "C-5", TONE, SET_VOLUME, 0x08));
    effectRun(*e, 0, 1, 12, EXTENDED, 0xA4, false);
    effectRun(*e, 0, 16, 28, EXTENDED, 0xB4, false);

    e = row("note_cut", "ECx silences the note on tick x", true);
    for (int r = 0; r < 32; r += 4) {
        e->push_back(at(r, 0, r % 8 ? "G-5" : "C-5", TONE));
        e->push_back(at(r + 2, 0, "", 0, EXTENDED, 0xC3, Part::EFFECT));
    }

    e = row("note_delay", "EDx starts the row's note on tick x", true);
    for (int r = 0; r < 32; r += 2) {
        e->push_back(at(r, 0, r % 4 ? "G-5" : "C-5", TONE, EXTENDED, 0xD4, Part::EFFECT));
    }

    e = row("pattern_delay", "EEx plays the row x more times", true);
    noteRun(*e, 0, 31, 2, "C-5", "G-5", TONE);
    e->push_back(at(4, 0, "", 0, EXTENDED, 0xE3, Part::EFFECT));
    e->push_back(at(11, 0, "", 0, EXTENDED, 0xE2, Part::EFFECT));

    e = row("speed_tempo", "Fxx sets ticks per row under 32, the tempo from 32", false);
    noteRun(*e, 0, 31, 1, "C-5", "G-5", TONE);
    e->push_back(at(8, 0, "", 0, SPEED_TEMPO, 0x03, Part::EFFECT));
    e->push_back(at(20, 0, "", 0, SPEED_TEMPO, 0x50, Part::EFFECT));

    e = row("global_volume", "Gxx sets the global volume", true);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(8, 0, "", 0, GLOBAL_VOLUME, 0x08, Part::EFFECT));
    e->push_back(at(16, 0, "", 0, GLOBAL_VOLUME, 0x30, Part::EFFECT));
    e->push_back(at(24, 0, "", 0, GLOBAL_VOLUME, 0x02, Part::EFFECT));

    e = row("global_volume_slide", "Hxy slides the global volume; H00 the last", true);
    e->push_back(at(0, 0, "C-5", TONE));
    effectRun(*e, 0, 2, 10, GLOBAL_VOLUME_SLIDE, 0x02, true);
    effectRun(*e, 0, 16, 22, GLOBAL_VOLUME_SLIDE, 0x20, true);

    e = row("key_off_effect",
            "Kxx releases the note on tick xx: without a volume envelope, silence", true);
    for (int r = 0; r < 32; r += 4) {
        e->push_back(at(r, 0, r % 8 ? "G-5" : "C-5", TONE));
        e->push_back(at(r + 2, 0, "", 0, KEY_OFF, 0x03, Part::EFFECT));
    }

    e = row("panning_slide", "Pxy slides the panning right by x or left by y", true);
    e->push_back(at(0, 0, "C-5", TONE, SET_PANNING, 0x80));
    effectRun(*e, 0, 1, 3, PANNING_SLIDE, 0xF0, false);
    effectRun(*e, 0, 8, 20, PANNING_SLIDE, 0x04, true);

    e = row("multi_retrig", "Rxy starts the note again every y ticks, changing its volume by x",
            true);
    e->push_back(at(0, 0, "C-4", CHIRP));
    effectRun(*e, 0, 0, 15, MULTI_RETRIG, 0x14, true);
    e->push_back(at(16, 0, "C-4", CHIRP, SET_VOLUME, 0x10));
    effectRun(*e, 0, 16, 31, MULTI_RETRIG, 0xA4, true);

    e = row("tremor", "Txy sounds the note for x+1 ticks, silences it for y+1, in turn", true);
    e->push_back(at(0, 0, "C-5", TONE));
    effectRun(*e, 0, 0, 31, TREMOR, 0x21, true);

    e = row("extra_fine_porta", "X1x and X2x slide once on the row's first tick, by x/4 of E1x",
            true);
    e->push_back(at(0, 0, "C-4", TONE));
    effectRun(*e, 0, 1, 15, EXTRA_FINE_PORTA, 0x1F, false);
    effectRun(*e, 0, 16, 31, EXTRA_FINE_PORTA, 0x2F, false);

    // The volume column.
    e = row("volume_column_set", "10..50 set the volume", true);
    e->push_back(volumeAt(0, 0, "C-5", TONE, 0x50));
    e->push_back(volumeAt(8, 0, "", 0, 0x18));
    e->push_back(volumeAt(16, 0, "", 0, 0x40));
    e->push_back(volumeAt(24, 0, "", 0, 0x1C));

    e = row("volume_column_slides", "6x and 7x slide the volume down and up each tick", true);
    e->push_back(at(0, 0, "C-5", TONE));
    volumeRun(*e, 0, 1, 5, 0x62);
    volumeRun(*e, 0, 12, 16, 0x72);

    e = row("volume_column_fine_slides", "8x and 9x slide the volume once per row", true);
    e->push_back(at(0, 0, "C-5", TONE, SET_VOLUME, 0x10));
    volumeRun(*e, 0, 1, 10, 0x94);
    volumeRun(*e, 0, 16, 26, 0x84);

    e = row("volume_column_vibrato", "Ax sets the vibrato speed, Bx vibrates with depth x", true);
    e->push_back(volumeAt(0, 0, "C-5", TONE, 0xA4));
    volumeRun(*e, 0, 1, 31, 0xBC);

    e = row("volume_column_panning", "Cx sets the panning", true);
    e->push_back(volumeAt(0, 0, "C-5", TONE, 0xC0));
    e->push_back(volumeAt(8, 0, "", 0, 0xCF));
    e->push_back(volumeAt(16, 0, "", 0, 0xC4));
    e->push_back(volumeAt(24, 0, "", 0, 0xCC));

    e = row("volume_column_panning_slides", "Dx and Ex slide the panning left and right", true);
    e->push_back(at(0, 0, "C-5", TONE));
    volumeRun(*e, 0, 1, 3, 0xEF);
    volumeRun(*e, 0, 8, 20, 0xD2);

    e = row("volume_column_tone_porta", "Fx slides to the note at x times 16", true);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(volumeAt(4, 0, "G-5", 0, 0xF1));
    volumeRun(*e, 0, 5, 13, 0xF0);
    e->push_back(volumeAt(16, 0, "C-5", 0, 0xF1));
    volumeRun(*e, 0, 17, 27, 0xF0);

    // Instruments.
    e = row("volume_envelope_sustain",
            "the volume envelope holds at its sustain point until the key is released", true, 1,
            volumeEnvelopeWithSustain);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(10, 0, "===", 0));
    e->push_back(at(16, 0, "G-5", TONE));
    e->push_back(at(24, 0, "===", 0));

    e = row("volume_envelope_loop", "the volume envelope loops between its loop points", true, 1,
            volumeEnvelopeWithLoop);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(16, 0, "G-5", TONE));

    e = row("panning_envelope", "the panning envelope moves the note across", true, 1,
            panningEnvelope);
    e->push_back(at(0, 0, "C-5", TONE));

    e = row("fadeout", "after the key is released the volume fades by the fadeout each tick", true,
            1, fadeout);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(4, 0, "===", 0));
    e->push_back(at(16, 0, "G-5", TONE));
    e->push_back(at(18, 0, "===", 0));

    e = row("set_envelope_position", "Lxx moves the volume envelope to tick xx", true, 1,
            fallingEnvelope);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(8, 0, "", 0, SET_ENVELOPE_POSITION, 0x00, Part::EFFECT));
    e->push_back(at(16, 0, "", 0, SET_ENVELOPE_POSITION, 0x10, Part::EFFECT));
    e->push_back(at(24, 0, "", 0, SET_ENVELOPE_POSITION, 0x00, Part::EFFECT));

    e = row("auto_vibrato", "the instrument's own vibrato: sine", true, 1, autoVibrato);
    e->push_back(at(0, 0, "C-7", EDGE));
    e->push_back(at(16, 0, "G-6", EDGE));

    e = row("auto_vibrato_square", "the instrument's own vibrato: square", true, 1,
            autoVibratoSquare);
    e->push_back(at(0, 0, "C-7", EDGE));
    e->push_back(at(16, 0, "G-6", EDGE));

    e = row("auto_vibrato_ramp", "the instrument's own vibrato: ramp down", true, 1,
            autoVibratoRamp);
    e->push_back(at(0, 0, "C-7", EDGE));
    e->push_back(at(16, 0, "G-6", EDGE));

    e = row("auto_vibrato_sweep", "the instrument's own vibrato grows over the sweep", true, 1,
            autoVibratoSweep);
    e->push_back(at(0, 0, "C-7", EDGE));
    e->push_back(at(16, 0, "G-6", EDGE));

    e = row("amiga_periods", "the Amiga table: slides move by periods, not by pitch", false, 1,
            amigaTable);
    e->push_back(at(0, 0, "C-4", TONE));
    effectRun(*e, 0, 0, 14, PORTA_UP, 0x04, false);
    e->push_back(at(16, 0, "C-6", TONE));
    effectRun(*e, 0, 16, 31, PORTA_DOWN, 0x08, false);
    for (Event& v : *e) v.behaviour = Part::NONE;

    // Ways of storing a module that real files use.
    e = row("layout_1_02", "the 1.02 layout: instruments before patterns", true, 1, layout102,
            nullptr, true);
    noteRun(*e, 0, 31, 4, "C-5", "E-5", TONE);
    e->push_back(at(2, 0, "G-5", REED));

    e = row("pattern_header_length", "pattern headers longer than their fields", true, 2, nullptr,
            longPatternHeaders, true);
    noteRun(*e, 0, 31, 4, "C-5", "E-5", TONE);
    e->push_back(Event{1, 0, 0, "G-5", REED, 0, 0, Part::NONE, 0});

    e = row("sample_header_length", "sample headers longer than their fields", true, 1, nullptr,
            longSampleHeaders, true);
    noteRun(*e, 0, 31, 4, "C-5", "E-5", TONE);
    e->push_back(at(2, 0, "G-5", REED));

    e = row("truncated_instruments", "a file that ends before its last instrument", true, 1,
            nullptr, truncatedBeforeLastInstrument, true);
    noteRun(*e, 0, 31, 4, "C-5", "E-5", TONE);
    e->push_back(at(2, 0, "G-5", REED));

    e = row("many_samples", "an instrument with 20 samples, notes mapped to the 20th", true, 1,
            manySamples, nullptr, true);
    noteRun(*e, 0, 31, 4, "C-4", "C-5", TONE);

    e = row("adpcm_sample", "an 8-bit sample stored as ModPlug ADPCM", true, 1, adpcmSample,
            nullptr, true);
    noteRun(*e, 0, 31, 4, "C-5", "G-5", REED);

    // FastTracker 2's quirks.
    e = row("key_off_note", "a key-off note without a volume envelope silences the note", false);
    for (int r = 0; r < 32; r += 4) {
        e->push_back(at(r, 0, r % 8 ? "G-5" : "C-5", TONE));
        e->push_back(at(r + 2, 0, "===", 0, 0, 0, Part::CELL));
    }

    e = row("key_off_zero", "K00 releases the note at once, as a key-off note does", false);
    for (int r = 0; r < 32; r += 4) {
        e->push_back(at(r, 0, r % 8 ? "G-5" : "C-5", TONE));
        e->push_back(at(r + 2, 0, "", 0, KEY_OFF, 0x00, Part::EFFECT));
    }

    e = row("note_delay_instrument",
            "EDx with a note and no instrument keeps the volume; with one, the sample's volume",
            true);
    e->push_back(at(0, 0, "C-5", TONE, SET_VOLUME, 0x10));
    for (int r = 4; r < 32; r += 4) {
        e->push_back(
            at(r, 0, r % 8 ? "G-5" : "C-5", r % 8 ? 0 : TONE, EXTENDED, 0xD3, Part::EFFECT));
    }

    e = row("instrument_without_note",
            "an instrument number alone sets the sample's volume again, not the note", false);
    e->push_back(at(0, 0, "C-5", TONE, SET_VOLUME, 0x10));
    e->push_back(at(8, 0, "", TONE, 0, 0, Part::CELL));
    e->push_back(at(16, 0, "", 0, SET_VOLUME, 0x08));
    e->push_back(at(24, 0, "", TONE, 0, 0, Part::CELL));

    e = row("invalid_instrument", "a note with an instrument the song lacks plays nothing", false);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(8, 0, "G-5", 9, 0, 0, Part::CELL));
    e->push_back(at(16, 0, "C-5", TONE));
    e->push_back(at(24, 0, "E-5", 12, 0, 0, Part::CELL));

    e = row("tone_porta_target", "3xx without a note slides on to the last target", false);
    e->push_back(at(0, 0, "C-5", TONE));
    e->push_back(at(1, 0, "C-6", 0, TONE_PORTA, 0x03));
    effectRun(*e, 0, 8, 16, TONE_PORTA, 0x00, true);

    e = row("note_range", "notes pushed past the ends of the range by the relative note", true, 1,
            [](XmModule& m, bool with) {
                m.instruments[0].sample.relativeNote = int8_t(with ? 24 : 0);
                m.instruments[1].sample.relativeNote = int8_t(with ? -24 : 0);
            });
    noteRun(*e, 0, 15, 4, "A-7", "B-6", TONE);
    noteRun(*e, 16, 31, 4, "C-1", "C#0", REED);

    e = row("effect_memories",
            "1xx and 2xx keep memories of their own; A, 5 and 6 share the volume slide's", false);
    e->push_back(at(0, 0, "C-5", TONE, PORTA_UP, 0x03));
    e->push_back(at(1, 0, "", 0, PORTA_DOWN, 0x01));
    effectRun(*e, 0, 2, 6, PORTA_UP, 0x00, true);
    effectRun(*e, 0, 7, 10, PORTA_DOWN, 0x00, true);
    e->push_back(at(16, 0, "C-5", TONE, VOLUME_SLIDE, 0x04));
    e->push_back(at(17, 0, "", 0, VIBRATO, 0x46));
    effectRun(*e, 0, 18, 22, VIBRATO_VOLUME_SLIDE, 0x00, true);
    return list;
}

// gtest names a failing row by this instead of its bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

bool notYetPlayed(const char* name) {
    for (const char* n : NOT_YET_PLAYED) {
        if (std::strcmp(n, name) == 0) return true;
    }
    return false;
}

struct Rendered {
    RenderFeatures reference, withoutBehaviour, full, demo;
};

class FidelityRow : public ::testing::TestWithParam<Row> {};

TEST_P(FidelityRow, SoundsLikeLibopenmpt) {
    const Row& row = GetParam();
    ModuleFiles files;
    std::string with = writeModule(row, true, "sound", &files);
    std::string without = writeModule(row, false, "sound", &files);
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(without.empty());
    double seconds = openmptDurationSeconds(with);
    ASSERT_GT(seconds, 0.5) << "libopenmpt cannot play " << with;
    int64_t frames = int64_t(seconds * FIDELITY_RATE);
    Rendered r;
    std::string error;
    ASSERT_TRUE(featuresOfOpenmpt(with, frames, &r.reference, &error)) << error;
    ASSERT_TRUE(featuresOfOpenmpt(without, frames, &r.withoutBehaviour, &error)) << error;
    bool fullLoads = featuresOfOurs(with, SongRules::FULL, frames, &r.full, &error);
    std::string fullError = error;
    // The demo's rules may refuse what they do not read: that is as good as far.
    bool demoLoads = featuresOfOurs(with, SongRules::DEMO, frames, &r.demo, &error);

    float loudest = -400;
    for (float level : r.reference.level) loudest = std::max(loudest, level);
    ASSERT_GT(loudest, -70.0f) << "libopenmpt plays " << with << " silent";

    Comparison removed = compareFeatures(r.withoutBehaviour, r.reference);
    if (!row.storage) {
        EXPECT_NE(removed.verdict, Verdict::CLOSE)
            << row.name << ": without its behaviour the module still sounds the same ("
            << removed.share << " of windows): the row cannot see " << row.shows;
    }
    Comparison demo = demoLoads ? compareFeatures(r.demo, r.reference) : Comparison();
    if (row.demoLacks) {
        EXPECT_NE(demo.verdict, Verdict::CLOSE)
            << row.name << ": the demo's rules, which lack it, sound the same (" << demo.share
            << " of windows)";
    }
    Comparison full = fullLoads ? compareFeatures(r.full, r.reference) : Comparison();
    std::printf("%-24s full %.3f %-5s  demo %.3f %-5s  without %.3f %s\n", row.name, full.share,
                verdictName(full.verdict), demo.share, verdictName(demo.verdict), removed.share,
                verdictName(removed.verdict));
    if (notYetPlayed(row.name)) {
        GTEST_SKIP() << "not yet played by the full rules: " << row.shows
                     << " (QUILLO_FIDELITY_KEEP=1 keeps the module for fidelity_compare)";
    }
    ASSERT_TRUE(fullLoads) << fullError;
    EXPECT_EQ(full.verdict, Verdict::CLOSE)
        << row.name << " (" << row.shows << "): " << full.share << " of windows the same; "
        << "first differing window at " << windowSeconds(full.firstBad) << " s ("
        << (full.firstBad >= 0 ? windowFaultName(full.perWindow[size_t(full.firstBad)].fault)
                               : "none")
        << "); fidelity_compare " << with << " --windows shows every one";
}

// xmrender's one pass (until the song comes back to a row it has played, rows a loop or a
// delay plays again not counting) lasts as long as libopenmpt says the song does, within a
// tick.
TEST_P(FidelityRow, OnePassLastsAsLongAsLibopenmptSays) {
    const Row& row = GetParam();
    ModuleFiles files;
    std::string module = writeModule(row, true, "pass", &files);
    ASSERT_FALSE(module.empty());
    double seconds = openmptDurationSeconds(module);
    ASSERT_GT(seconds, 0.5);
    std::string wav = module + ".wav";
    files.paths.push_back(wav);
    std::string command = std::string(QUILLO_XMRENDER) + " '" + module + "' '" + wav +
                          "' --rules full > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(wav, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(file.good());
    // A plain 44-byte WAV header, then 4 bytes a frame.
    double rendered = double(int64_t(file.tellg()) - 44) / 4 / FIDELITY_RATE;
    // One tick at the slowest tempo the rows use (80 BPM): 31 ms.
    EXPECT_NEAR(rendered, seconds, 0.032) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Behaviours, FidelityRow, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
