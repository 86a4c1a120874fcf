#include "composition.h"

#include <string>

#include "instruments.h"
#include "music/effects.h"

enum : int32_t {
    CH_KICK,
    CH_SNARE,
    CH_HATS,
    CH_BASS,
    CH_LEAD,
    CH_ECHO,
    CH_ARP,
    CH_PAD, // four pad voices from here
    CH_FX = 11,
    CH_ARP2 = 12, // sixteenth arpeggios alternate between CH_ARP and this one
    ROWS = 64,
    BAR = 16,
    ECHO_DELAY = 3,
};

const uint8_t C4 = 49; // XM note numbers: C-0 is 1

// A chord: the bass root and four pad notes, voice-led between neighbours.
struct Chord {
    uint8_t bass;
    uint8_t pad[4];
};

// XM note of a name such as "C4", "G#3" or "Bb5"; 0 for anything else.
static uint8_t noteNumber(const std::string& name) {
    static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return 0;
    int semitone = semitones[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#')
        semitone++, i++;
    else if (name[i] == 'b')
        semitone--, i++;
    if (i >= name.size() || name[i] < '0' || name[i] > '7') return 0;
    return uint8_t((name[i] - '0') * 12 + semitone + 1);
}

static Chord chord(const char* bass, const char* a, const char* b, const char* c, const char* d) {
    return Chord{noteNumber(bass), {noteNumber(a), noteNumber(b), noteNumber(c), noteNumber(d)}};
}

struct Progression {
    Chord bars[4];
};

enum class Drums { None, Build, Full, Fill, Light, Roll };
enum class Bass { None, Long, Drive };
enum class Arp { None, Soft, Eighths, Sixteenths };

struct Section {
    const Progression* chords;
    Drums drums;
    Bass bass;
    Arp arp;
    const char* lead; // 64 tokens, or null
    bool crash;
    bool padFadeIn;
    bool riser;
    int32_t breakAfterRow; // pattern break on this row, or -1
    int32_t jumpTo;        // position jump on the last row, or -1
    bool setTempo;
};

struct Writer {
    XmPattern pattern;
    void put(int32_t row, int32_t channel, uint8_t note, uint8_t instrument, uint8_t effect = 0,
             uint8_t param = 0) {
        XmCell& cell = cellAt(pattern, SONG_CHANNELS, row, channel);
        cell = XmCell{note, instrument, effect, param};
    }
    void effect(int32_t row, int32_t channel, uint8_t effect, uint8_t param) {
        XmCell& cell = cellAt(pattern, SONG_CHANNELS, row, channel);
        cell.effect = effect;
        cell.param = param;
    }
};

static void writeDrums(Writer& w, Drums drums) {
    for (int32_t row = 0; row < ROWS; row++) {
        int32_t beatRow = row % BAR;
        bool lastBar = row >= 3 * BAR;
        bool kick = row % 4 == 0;
        bool snare = beatRow == 4 || beatRow == 12;
        bool openHat = row % 4 == 2;
        bool closedHat = row % 2 == 1;
        switch (drums) {
        case Drums::None: break;
        case Drums::Light:
            if (openHat) w.put(row, CH_HATS, C4, INS_CLOSED_HAT, EFFECT_SET_VOLUME, 0x14);
            break;
        case Drums::Build:
            if (openHat) w.put(row, CH_HATS, C4, INS_CLOSED_HAT);
            if (lastBar && kick) w.put(row, CH_KICK, C4, INS_KICK);
            if (row >= 56)
                w.put(row, CH_SNARE, C4, INS_SNARE, EFFECT_SET_VOLUME,
                      uint8_t(0x0C + 4 * (row - 56)));
            break;
        case Drums::Full:
        case Drums::Fill:
            if (kick) w.put(row, CH_KICK, C4, INS_KICK);
            if (openHat)
                w.put(row, CH_HATS, C4, INS_OPEN_HAT);
            else if (closedHat)
                w.put(row, CH_HATS, C4, INS_CLOSED_HAT, EFFECT_SET_VOLUME,
                      row % 4 == 1 ? 0x12 : 0x0C);
            if (drums == Drums::Fill && row >= 56)
                w.put(row, CH_SNARE, C4, INS_SNARE, EFFECT_SET_VOLUME,
                      uint8_t(0x14 + 3 * (row - 56)));
            else if (snare)
                w.put(row, CH_SNARE, C4, INS_SNARE);
            break;
        case Drums::Roll:
            // Quarters, then eighths, then sixteenths, rising in level.
            if (row < 32 && (row < 16 ? row % 4 == 0 : row % 2 == 0))
                w.put(row, CH_KICK, C4, INS_KICK);
            // Eighth-note kicks would restart mid-body: key each one off after a row.
            if (row > 16 && row < 32 && row % 2 == 1) w.put(row, CH_KICK, XM_KEY_OFF, 0);
            if (row < 32 && (row < 16 ? row % 4 == 2 : row < 24 ? row % 2 == 1 : true))
                w.put(row, CH_SNARE, C4, INS_SNARE, EFFECT_SET_VOLUME, uint8_t(0x10 + row));
            if (row < 32 && row % 2 == 1)
                w.put(row, CH_HATS, C4, INS_CLOSED_HAT, EFFECT_SET_VOLUME, 0x10);
            break;
        }
    }
}

static void writeBass(Writer& w, const Progression& p, Bass bass) {
    for (int32_t bar = 0; bar < 4; bar++) {
        uint8_t root = p.bars[bar].bass;
        int32_t base = bar * BAR;
        if (bass == Bass::Long) {
            w.put(base, CH_BASS, root, INS_BASS);
            // The looped bass holds its level: key it off before the octave restarts it.
            w.put(base + 7, CH_BASS, XM_KEY_OFF, 0);
            w.put(base + 8, CH_BASS, uint8_t(root + 12), INS_BASS, EFFECT_SET_VOLUME, 0x20);
            w.put(base + 14, CH_BASS, XM_KEY_OFF, 0);
        } else if (bass == Bass::Drive) {
            static const int8_t octave[8] = {0, 0, 12, 0, 0, 0, 12, 0};
            for (int32_t i = 0; i < 8; i++) {
                uint8_t note = uint8_t(root + (bar == 3 && i == 6 ? 0 : octave[i]));
                if (bar == 3 && i == 7) {
                    // The last eighth glides up an octave into the next pattern.
                    w.put(base + 14, CH_BASS, uint8_t(root + 12), 0, EFFECT_TONE_PORTA, 0x20);
                    // ...and is keyed off a row later, so the next pattern's first note
                    // starts from silence.
                    w.put(base + 15, CH_BASS, XM_KEY_OFF, 0);
                } else {
                    w.put(base + 2 * i, CH_BASS, note, INS_BASS);
                    // A key-off between notes lets the mixer ramp the old note out instead
                    // of cutting it mid-wave at the next trigger; the glide needs its note.
                    if (!(bar == 3 && i == 6)) w.put(base + 2 * i + 1, CH_BASS, XM_KEY_OFF, 0);
                }
            }
        }
    }
}

static void writeArp(Writer& w, const Progression& p, Arp arp) {
    static const int order16[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 3, 1, 2};
    static const int order8[8] = {0, 2, 1, 3, 0, 2, 1, 3};
    // Whatever the previous pattern left sounding on the arpeggio channels is keyed off.
    w.put(0, CH_ARP2, XM_KEY_OFF, 0);
    if (arp == Arp::None) w.put(0, CH_ARP, XM_KEY_OFF, 0);
    for (int32_t row = 0; row < ROWS && arp != Arp::None; row++) {
        const Chord& c = p.bars[row / BAR];
        int32_t beatRow = row % BAR;
        if (arp == Arp::Sixteenths) {
            // A restart would jump the pluck's position mid-wave and click; instead each
            // note gets its own channel while the other channel's note is keyed off, which
            // the mixer ramps out, so every note starts from silence.
            int32_t channel = row % 2 ? CH_ARP2 : CH_ARP;
            w.put(row, channel, uint8_t(c.pad[order16[beatRow]] + 12), INS_ARP, EFFECT_SET_VOLUME,
                  row % 4 == 0   ? 0x22
                  : row % 2 == 0 ? 0x18
                                 : 0x12);
            w.put(row, row % 2 ? CH_ARP : CH_ARP2, XM_KEY_OFF, 0);
        } else if (row % 2 == 0) {
            uint8_t volume =
                arp == Arp::Soft ? uint8_t(0x08 + row / 4) : uint8_t(row % 4 == 0 ? 0x20 : 0x16);
            w.put(row, CH_ARP, uint8_t(c.pad[order8[beatRow / 2]] + 12), INS_ARP, EFFECT_SET_VOLUME,
                  volume);
        } else {
            w.put(row, CH_ARP, XM_KEY_OFF, 0);
        }
    }
}

// Pads: struck once, in the fading-in intro, then gliding to each new chord; striking them
// again at a later pattern start would jump four held voices back to frame 0 at once.
static void writePads(Writer& w, const Progression& p, bool fadeIn) {
    for (int32_t voice = 0; voice < 4; voice++) {
        int32_t channel = CH_PAD + voice;
        uint8_t ins = voice % 2 ? INS_PAD_RIGHT : INS_PAD_LEFT;
        if (fadeIn) {
            w.put(0, channel, p.bars[0].pad[voice], ins, EFFECT_SET_VOLUME, 0x02);
            for (int32_t row = 1; row <= 4; row++)
                w.effect(row, channel, EFFECT_VOLUME_SLIDE, 0x10); // 2 up to the pads' own 22
        } else {
            w.put(0, channel, p.bars[0].pad[voice], 0, EFFECT_TONE_PORTA, 0x06);
        }
        for (int32_t bar = 1; bar < 4; bar++) {
            uint8_t note = p.bars[bar].pad[voice];
            if (note != p.bars[bar - 1].pad[voice])
                w.put(bar * BAR, channel, note, 0, EFFECT_TONE_PORTA, 0x06);
        }
    }
}

// Lead tokens: a note name starts a note, "^" before it glides there slowly, "-" keys off,
// "." holds (with vibrato once a note has sounded for a beat); a hold just before the same
// note again keys off instead. A note that follows a different sounding one is played
// legato, by a fast tone portamento: the sample runs on, so there is no click of a restart
// and the line sings. The echo channel repeats the line later.
static void writeLead(Writer& w, const char* text) {
    std::string tokens[ROWS];
    int32_t count = 0;
    std::string current;
    for (const char* s = text;; s++) {
        if (*s == ' ' || *s == '\0') {
            if (!current.empty() && count < ROWS) tokens[count++] = current;
            current.clear();
            if (*s == '\0') break;
        } else {
            current += *s;
        }
    }
    int32_t held = 0;
    uint8_t sounding = 0; // the note on the channel, 0 after a key-off
    bool echoSounding = false;
    for (int32_t row = 0; row < count; row++) {
        const std::string& t = tokens[row];
        XmCell cell{0, 0, 0, 0};
        if (t == "-") {
            cell.note = XM_KEY_OFF;
            held = -1000;
            sounding = 0;
        } else if (t == "." && sounding && row + 1 < count &&
                   noteNumber(tokens[row + 1]) == sounding) {
            // The next row strikes the sounding note again, which would restart the sample
            // mid-wave: key it off a row early so the mixer ramps it out first.
            cell.note = XM_KEY_OFF;
            held = -1000;
            sounding = 0;
        } else if (t == ".") {
            held++;
            if (held >= 4) cell = XmCell{0, 0, EFFECT_VIBRATO, 0x52};
        } else {
            bool glide = t[0] == '^';
            uint8_t note = noteNumber(glide ? t.substr(1) : t);
            if (sounding && note != sounding)
                cell = XmCell{note, 0, EFFECT_TONE_PORTA, uint8_t(glide ? 0x0C : 0x40)};
            else
                cell = XmCell{note, INS_LEAD, 0, 0};
            sounding = note;
            held = 0;
        }
        w.put(row, CH_LEAD, cell.note, cell.instrument, cell.effect, cell.param);
        int32_t echoRow = row + ECHO_DELAY;
        if (echoRow < ROWS && cell.note) {
            uint8_t ins = cell.instrument ? INS_ECHO : 0;
            w.put(echoRow, CH_ECHO, cell.note, ins, cell.effect, cell.param);
            echoSounding = cell.note != XM_KEY_OFF;
        }
    }
    // An echo whose key-off fell past the pattern end would still sound when the next
    // pattern restarts it: key it off on the last row (whose effect column may hold a jump).
    if (echoSounding) cellAt(w.pattern, SONG_CHANNELS, ROWS - 1, CH_ECHO).note = XM_KEY_OFF;
}

static XmPattern buildPattern(const Section& s) {
    Writer w;
    w.pattern = emptyPattern(SONG_CHANNELS, ROWS);
    writeDrums(w, s.drums);
    writeBass(w, *s.chords, s.bass);
    writeArp(w, *s.chords, s.arp);
    writePads(w, *s.chords, s.padFadeIn);
    if (s.lead) writeLead(w, s.lead);
    if (s.crash) w.put(0, CH_FX, C4, INS_CRASH);
    if (s.riser) {
        w.put(0, CH_FX, noteNumber("C3"), INS_RISER, EFFECT_PORTA_UP, 0x02);
        for (int32_t row = 1; row < 32; row++) w.effect(row, CH_FX, EFFECT_PORTA_UP, 0x00);
        // The noise ramps out on the last row, a breath before the crash of the next one.
        cellAt(w.pattern, SONG_CHANNELS, 31, CH_FX).note = XM_KEY_OFF;
        // Against the rising noise the bass dives about an octave, then falls silent.
        w.put(0, CH_BASS, noteNumber("E3"), INS_BASS, EFFECT_PORTA_DOWN, 0x03);
        for (int32_t row = 1; row < 12; row++) w.effect(row, CH_BASS, EFFECT_PORTA_DOWN, 0x00);
        w.put(12, CH_BASS, XM_KEY_OFF, 0);
    }
    // Song-position effects sit in the effect column of the echo channel's last cells,
    // which the echo leaves free (it may key off there).
    if (s.breakAfterRow >= 0) w.effect(s.breakAfterRow, CH_ECHO, EFFECT_PATTERN_BREAK, 0x00);
    if (s.jumpTo >= 0) w.effect(ROWS - 1, CH_ECHO, EFFECT_POSITION_JUMP, uint8_t(s.jumpTo));
    if (s.setTempo) {
        w.effect(0, CH_FX, EFFECT_SPEED_TEMPO, SONG_SPEED);
        w.effect(0, CH_ECHO, EFFECT_SPEED_TEMPO, SONG_BPM);
    }
    return w.pattern;
}

// Melodies, one bar a line.
static const char* const LEAD_A = "A4 . . . C5 . E5 . . . D5 . C5 . D5 . "
                                  "E5 . . . . . . . C5 . . . A4 . . . "
                                  "G4 . . . C5 . E5 . . . G5 . . . E5 . "
                                  "D5 . . . . . . . . . . . - . . .";
static const char* const LEAD_A2 = "A4 . . . C5 . E5 . . . D5 . C5 . D5 . "
                                   "E5 . . . . . F5 . E5 . . . C5 . . . "
                                   "G5 . . . E5 . . . C5 . . . E5 . D5 . "
                                   "D5 . . . . . . . B4 . . . - . . .";
static const char* const LEAD_B = "A5 . . . G5 . F5 . . . E5 . . . C5 . "
                                  "D5 . . . . . B4 . . . D5 . . . G5 . "
                                  "^E5 . . . . . . . B4 . E5 . G5 . . . "
                                  "A5 . . . . . . . . . . . - . . .";
static const char* const LEAD_B2 = "A5 . . . G5 . F5 . . . E5 . . . F5 . "
                                   "G5 . . . . . D5 . . . B4 . . . D5 . "
                                   "E5 . . . G5 . B5 . . . A5 . G5 . E5 . "
                                   "A5 . . . . . . . . . . . . . - .";
static const char* const LEAD_BREAK = "F4 . . . . . . . A4 . . . . . . . "
                                      "E4 . . . . . . . . . . . C4 . . . "
                                      "C5 . . . . . . . A4 . . . . . . . "
                                      "B4 . . . . . . . G#4 . . . . . - .";
static const char* const LEAD_BREAK2 = "A4 . . . . . D5 . . . F5 . . . E5 . "
                                       "E5 . . . . . . . C5 . . . A4 . . . "
                                       "C5 . . . . . F5 . . . A5 . . . G5 . "
                                       "G#5 . . . . . . . E5 . . . B4 . - .";
static const char* const LEAD_C1 = "E5 . A5 . C6 . B5 . A5 . . . E5 . G5 . "
                                   "A5 . . . F5 . A5 . C6 . . . A5 . . . "
                                   "G5 . . . E5 . G5 . C6 . . . B5 . A5 . "
                                   "B5 . . . . . G5 . . . D5 . . . - .";
static const char* const LEAD_C2 = "E5 . A5 . C6 . B5 . A5 . . . E5 . G5 . "
                                   "A5 . . . F5 . A5 . C6 . . . D6 . C6 . "
                                   "B5 . . . G5 . E5 . G5 . . . C6 . . . "
                                   "B5 . . . . . . . ^D6 . . . . . - .";

XmModule composeSong() {
    static const Progression main = {
        {chord("A2", "A3", "C4", "E4", "A4"), chord("F2", "A3", "C4", "F4", "A4"),
         chord("C3", "G3", "C4", "E4", "G4"), chord("G2", "G3", "B3", "D4", "G4")}};
    static const Progression second = {
        {chord("F2", "A3", "C4", "F4", "A4"), chord("G2", "G3", "B3", "D4", "G4"),
         chord("E2", "G3", "B3", "E4", "G4"), chord("A2", "A3", "C4", "E4", "A4")}};
    static const Progression lull = {
        {chord("D3", "A3", "D4", "F4", "A4"), chord("A2", "A3", "C4", "E4", "A4"),
         chord("F2", "A3", "C4", "F4", "A4"), chord("E2", "G#3", "B3", "E4", "G#4")}};
    static const Progression rise = {
        {chord("E2", "G#3", "B3", "E4", "G#4"), chord("E2", "G#3", "B3", "E4", "G#4"),
         chord("E2", "G#3", "B3", "E4", "G#4"), chord("E2", "G#3", "B3", "E4", "G#4")}};
    const Section sections[] = {
        // chords, drums, bass, arp, lead, crash, fade, riser, break, jump, tempo
        {&main, Drums::None, Bass::Long, Arp::Soft, nullptr, false, true, false, -1, -1,
         true}, // 0 intro
        {&main, Drums::Build, Bass::Drive, Arp::Eighths, nullptr, false, false, false, -1, -1,
         false}, // 1 intro 2
        {&main, Drums::Full, Bass::Drive, Arp::Sixteenths, LEAD_A, true, false, false, -1, -1,
         false}, // 2 main
        {&main, Drums::Fill, Bass::Drive, Arp::Sixteenths, LEAD_A2, false, false, false, -1, -1,
         false},
        {&second, Drums::Full, Bass::Drive, Arp::Sixteenths, LEAD_B, true, false, false, -1, -1,
         false},
        {&second, Drums::Fill, Bass::Drive, Arp::Sixteenths, LEAD_B2, false, false, false, -1, -1,
         false},
        {&lull, Drums::None, Bass::Long, Arp::None, LEAD_BREAK, true, false, false, -1, -1,
         false}, // 6 break
        {&lull, Drums::Light, Bass::Long, Arp::Eighths, LEAD_BREAK2, false, false, false, -1, -1,
         false},
        {&rise, Drums::Roll, Bass::None, Arp::Sixteenths, nullptr, false, false, true, 31, -1,
         false}, // 8 riser
        {&main, Drums::Full, Bass::Drive, Arp::Sixteenths, LEAD_C1, true, false, false, -1, -1,
         false}, // 9 climax
        {&main, Drums::Fill, Bass::Drive, Arp::Sixteenths, LEAD_C2, false, false, false, -1, -1,
         false},
        {&second, Drums::Fill, Bass::Drive, Arp::Sixteenths, LEAD_B2, false, false, false, -1,
         SONG_RESTART, false},
    };
    XmModule song;
    song.name = "ZidiDizev";
    song.tracker = "quillo make-assets";
    song.channelCount = SONG_CHANNELS;
    song.restartPosition = SONG_RESTART;
    song.defaultSpeed = SONG_SPEED;
    song.defaultBpm = SONG_BPM;
    for (const Section& s : sections) song.patterns.push_back(buildPattern(s));
    song.orders = {0, 1, 2, 3, 2, 3, 4, 5, 6, 7, 6, 8, 2, 3, 4, 5, 9, 10, 9, 11};
    song.instruments = makeInstruments();
    return song;
}
