// The sound comparison of the Wine stage over recordings made up from the demo's song as the
// player renders it: what Wine's sound path does on a busy machine (late start, one early
// jump, a short underrun) must pass; what a broken output thread makes the device play
// (its ring looped, blocks repeated, skipped or stale, silence) must fail, and so must
// another song.
#include "audio_timeline.h"
#include "demo_song.h"

#include "music/player.h"
#include "music/render.h"
#include "music/song.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const long RATE = TIMELINE_RATE;

long at(double seconds) {
    return long(seconds * RATE);
}

// The song's first frames as the player renders them offline, as left plus right.
std::vector<float> render(Song* song, double seconds) {
    prepareOutputRate(uint32_t(RATE));
    resetPlayback(song);
    const int32_t block = 4096;
    std::vector<int16_t> pcm(2 * block);
    std::vector<float> scratch(2 * block);
    std::vector<float> mono;
    while (long(mono.size()) < at(seconds)) {
        renderPcm16(song, pcm.data(), scratch.data(), block);
        for (int32_t i = 0; i < block; ++i) mono.push_back(float(pcm[2 * i]) + pcm[2 * i + 1]);
    }
    mono.resize(size_t(at(seconds)));
    return mono;
}

std::vector<float> renderDemoSong(double seconds) {
    installStandardFileHooks();
    Song* song = loadSong(QUILLO_DEMO_SONG, nullptr);
    if (!song) return {};
    std::vector<float> mono = render(song, seconds);
    freeSong(song);
    return mono;
}

// A recording under construction: what the device played, in order.
struct Tape {
    std::vector<float> samples;
    Tape& silence(double seconds) {
        samples.insert(samples.end(), size_t(at(seconds)), 0.0f);
        return *this;
    }
    Tape& play(const std::vector<float>& song, double from, double to) {
        samples.insert(samples.end(), song.begin() + at(from), song.begin() + at(to));
        return *this;
    }
};

// What Wine's sound path plays on a busy machine: the song with silences where the sound
// server ran dry, short ones every 150 ms and one of 0.6 s, after each of which play goes on
// from where it was.
Tape underruns(const std::vector<float>& song, double to) {
    Tape tape;
    tape.silence(0.3);
    for (double t = 0; t + 0.13 <= to; t += 0.13) {
        tape.play(song, t, t + 0.13).silence(t > 5 && t < 5.13 ? 0.6 : 0.02);
    }
    return tape;
}

// The song from `from` to `to` with something done every `every` seconds to the block of
// `block` seconds that ends there.
enum class BlockFault { REPEAT, SKIP, STALE };
Tape faultyBlocks(const std::vector<float>& song, double to, BlockFault fault) {
    const double every = 0.5, block = 0.05;
    Tape tape;
    tape.silence(0.3);
    double t = 0;
    while (t + every <= to) {
        const double end = t + every;
        switch (fault) {
        case BlockFault::REPEAT: tape.play(song, t, end).play(song, end - block, end); break;
        case BlockFault::SKIP: tape.play(song, t, end - block); break;
        case BlockFault::STALE:
            // The ring slot was not refilled: it still holds what it held one ring earlier.
            if (end - block >= TIMELINE_RING_SECONDS) {
                tape.play(song, t, end - block);
                tape.play(song, end - block - TIMELINE_RING_SECONDS, end - TIMELINE_RING_SECONDS);
            } else {
                tape.play(song, t, end);
            }
            break;
        }
        t = end;
    }
    return tape;
}

class AudioMatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        song = new std::vector<float>(renderDemoSong(20.0));
        auto other = makeDemoSong();
        otherSong = new std::vector<float>(render(&other->song, 12.0));
    }
    static void TearDownTestSuite() {
        delete song;
        delete otherSong;
        song = otherSong = nullptr;
    }
    static std::vector<float>* song;
    static std::vector<float>* otherSong;
};
std::vector<float>* AudioMatch::song = nullptr;
std::vector<float>* AudioMatch::otherSong = nullptr;

struct Case {
    const char* name;
    bool match;
    Tape tape;
};

TEST_F(AudioMatch, JudgesTheRecordingAsOneTimeline) {
    ASSERT_EQ(song->size(), size_t(at(20.0))) << "cannot load " << QUILLO_DEMO_SONG;
    const std::vector<float>& s = *song;
    Tape deadThread;
    deadThread.silence(0.3);
    for (int loop = 0; loop < 5; ++loop) deadThread.play(s, 0, TIMELINE_RING_SECONDS);
    const Case cases[] = {
        {"clean", true, Tape().silence(0.3).play(s, 0, 10)},
        {"2 s late start", true, Tape().silence(0.3).play(s, 2, 12)},
        {"one early jump", true, Tape().silence(0.3).play(s, 0, 0.7).play(s, 1.9, 11)},
        {"a 100 ms gap", true, Tape().silence(0.3).play(s, 0, 4).silence(0.1).play(s, 4, 10)},
        {"underruns of a busy machine", true, underruns(s, 10)},
        {"dead thread looping its 2 s pre-fill", false, deadThread},
        {"repeating blocks", false, faultyBlocks(s, 10, BlockFault::REPEAT)},
        {"skipping blocks", false, faultyBlocks(s, 10, BlockFault::SKIP)},
        {"stale blocks one ring old", false, faultyBlocks(s, 10, BlockFault::STALE)},
        {"silence after 1 s", false, Tape().silence(0.3).play(s, 0, 1).silence(9)},
        {"another song", false, Tape().silence(0.3).play(*otherSong, 0, 10)},
    };
    for (const Case& c : cases) {
        const TimelineVerdict verdict = judgeTimeline(c.tape.samples, s);
        EXPECT_EQ(verdict.match, c.match) << c.name << ":\n" << verdict.log;
    }
}

// What is judged must lie inside the reference: a recording that runs past its end fails
// instead of being judged on the part that fits.
TEST_F(AudioMatch, RefusesAReferenceShorterThanTheRecording) {
    const std::vector<float> shortReference(song->begin(), song->begin() + at(8));
    const TimelineVerdict verdict =
        judgeTimeline(Tape().silence(0.3).play(*song, 0, 10).samples, shortReference);
    EXPECT_FALSE(verdict.match) << verdict.log;
    EXPECT_NE(verdict.log.find("render a longer one"), std::string::npos) << verdict.log;
}

} // namespace
