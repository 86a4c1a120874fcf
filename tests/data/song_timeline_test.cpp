// The generated song plays the same order/row timeline in our engine as in libxmp and
// libopenmpt, and one pass lasts long enough before it returns to its restart position.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <set>
#include <utility>
#include <vector>

#include "data_support.h"
#include "music/player.h"
#include "music/render.h"
#include "music/song.h"

namespace {

typedef std::pair<int, int> Position; // order position, row
const int RATE = 44100;

std::string songPath() {
    return builtDataDir() + "/ZidiDizev.XM";
}

// Our engine, tick by tick: the position of each row as it starts, for `rows` rows.
std::vector<Position> engineTimeline(int rows, std::vector<int64_t>* rowStartFrames,
                                     int* restart = nullptr) {
    std::vector<Position> out;
    installStandardFileHooks();
    Song* song = loadSong(songPath().c_str(), nullptr);
    if (!song) return out;
    if (restart) *restart = song->restartPosition;
    prepareOutputRate(RATE);
    resetPlayback(song);
    int64_t frame = 0;
    while (int(out.size()) < rows) {
        bool rowStart = song->tick == 0;
        song->tickHandler(song);
        if (rowStart) {
            out.push_back({song->orderPos, song->row});
            if (rowStartFrames) rowStartFrames->push_back(frame);
        }
        frame += song->samplesPerTick;
    }
    freeSong(song);
    return out;
}

std::vector<Position> libxmpTimeline(int rows) {
    std::vector<Position> out;
    xmp_context context = xmp_create_context();
    if (xmp_load_module(context, const_cast<char*>(songPath().c_str())) == 0) {
        if (xmp_start_player(context, RATE, 0) == 0) {
            xmp_frame_info info;
            while (int(out.size()) < rows && xmp_play_frame(context) == 0) {
                xmp_get_frame_info(context, &info);
                if (info.frame == 0) out.push_back({info.pos, info.row});
            }
            xmp_end_player(context);
        }
        xmp_release_module(context);
    }
    xmp_free_context(context);
    return out;
}

// libopenmpt renders in small chunks; every change of position is a new row (rows last
// thousands of frames, far longer than a chunk).
std::vector<Position> libopenmptTimeline(int rows) {
    std::vector<Position> out;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(songPath(), bytes)) return out;
    int error = 0;
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, &error, nullptr, nullptr);
    if (!module) return out;
    openmpt_module_set_repeat_count(module, -1);
    int16_t left[64], right[64];
    while (int(out.size()) < rows) {
        if (openmpt_module_read_stereo(module, RATE, 64, left, right) == 0) break;
        Position p{openmpt_module_get_current_order(module),
                   openmpt_module_get_current_row(module)};
        if (out.empty() || out.back() != p) out.push_back(p);
    }
    openmpt_module_destroy(module);
    return out;
}

// Rows from the start until a position comes round again.
int onePassRows(const std::vector<Position>& timeline, Position* firstRepeat) {
    std::set<Position> seen;
    for (size_t i = 0; i < timeline.size(); i++) {
        if (!seen.insert(timeline[i]).second) {
            *firstRepeat = timeline[i];
            return int(i);
        }
    }
    return -1;
}

const int ROWS_CHECKED = 1600; // one pass is 1248 rows; the rest covers the loop back

TEST(DataSongTimeline, OnePassLastsOverTwoMinutesAndLoopsToTheRestartPosition) {
    std::vector<int64_t> frames;
    int restart = -1;
    std::vector<Position> ours = engineTimeline(ROWS_CHECKED, &frames, &restart);
    ASSERT_EQ(int(ours.size()), ROWS_CHECKED);
    Position repeat{-1, -1};
    int pass = onePassRows(ours, &repeat);
    ASSERT_GT(pass, 0);
    EXPECT_GT(restart, 0) << "the intro plays once";
    EXPECT_EQ(repeat, Position(restart, 0));
    double seconds = double(frames[size_t(pass)]) / RATE;
    EXPECT_GE(seconds, 120.0);
    // From the restart position to the end is itself over two minutes.
    size_t restartRow = 0;
    while (ours[restartRow] != repeat) restartRow++;
    EXPECT_GE(double(frames[size_t(pass)] - frames[restartRow]) / RATE, 120.0);
}

TEST(DataSongTimeline, LibxmpAndLibopenmptPlayTheSameRows) {
    std::vector<Position> ours = engineTimeline(ROWS_CHECKED, nullptr);
    std::vector<Position> xmp = libxmpTimeline(ROWS_CHECKED);
    std::vector<Position> mpt = libopenmptTimeline(ROWS_CHECKED);
    ASSERT_EQ(ours.size(), size_t(ROWS_CHECKED));
    ASSERT_EQ(xmp.size(), ours.size());
    ASSERT_EQ(mpt.size(), ours.size());
    for (size_t i = 0; i < ours.size(); i++) {
        ASSERT_EQ(xmp[i], ours[i]) << "libxmp differs at row " << i;
        ASSERT_EQ(mpt[i], ours[i]) << "libopenmpt differs at row " << i;
    }
}

// What our engine ignores must not be in the file, or other players would sound different:
// no envelopes, no auto-vibrato, no volume column.
TEST(DataSongTimeline, LibxmpSeesNoEnvelopesAndNoVolumeColumn) {
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module(context, const_cast<char*>(songPath().c_str())), 0);
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    const xmp_module* mod = info.mod;
    for (int i = 0; i < mod->ins; i++) {
        EXPECT_EQ(mod->xxi[i].aei.flg & XMP_ENVELOPE_ON, 0) << "instrument " << i;
        EXPECT_EQ(mod->xxi[i].pei.flg & XMP_ENVELOPE_ON, 0) << "instrument " << i;
        for (int s = 0; s < mod->xxi[i].nsm; s++) EXPECT_EQ(mod->xxi[i].sub[s].vde, 0);
    }
    for (int t = 0; t < mod->trk; t++)
        for (int r = 0; r < mod->xxt[t]->rows; r++) EXPECT_EQ(mod->xxt[t]->event[r].vol, 0);
    xmp_release_module(context);
    xmp_free_context(context);
}

} // namespace
