// Renders the same stretch of the same modules with libxmp, libopenmpt, libmikmod (each with
// linear interpolation, 44100 Hz 16-bit stereo, no device) and with our player, and prints
// each one's realtime factor and the ratio of ours to the fastest peer.
//   quillo_peers [--seconds N] [--runs N] [--dense DIR] FILE.xm...
// --dense first writes two 32-channel modules into DIR and adds them: one with every channel
// sounding all the time, one that plays like a real song. --runs renders every file N times
// with each renderer, the renderers taking turns, and takes each one's median time: the
// machine is shared, and alternating spreads other load over all of them alike.
#include <libopenmpt/libopenmpt.hpp>
#include <mikmod.h>
#include <xmp.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dense_xm.h"
#include "song_like_xm.h"
#include "music/mixer.h"
#include "music/player.h"
#include "music/render.h"
#include "music/song.h"

namespace {

const int32_t RATE = 44100;
const int32_t BLOCK = 884;

// Processor time of this thread, so that other load on the machine does not count.
struct Clock {
    typedef double time_point;
    static double now() {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};

// Seconds of wall time a renderer took; negative when it could not play the file.
typedef double (*Renderer)(const char* path, int64_t frames, int64_t* checksum);

double seconds(Clock::time_point start) {
    return Clock::now() - start;
}

void sum(int64_t* checksum, const int16_t* pcm, int32_t count) {
    for (int32_t i = 0; i < count; ++i) *checksum += pcm[i] < 0 ? -pcm[i] : pcm[i];
}

double renderOurs(const char* path, int64_t frames, int64_t* checksum) {
    installStandardFileHooks();
    Song* song = loadSong(path, nullptr);
    if (song == nullptr) return -1;
    Clock::time_point start = Clock::now();
    prepareOutputRate(RATE);
    resetPlayback(song);
    std::vector<float> mix(size_t(BLOCK) * 2);
    std::vector<int16_t> pcm(size_t(BLOCK) * 2);
    for (int64_t done = 0; done < frames; done += BLOCK) {
        renderPcm16(song, pcm.data(), mix.data(), BLOCK);
        sum(checksum, pcm.data(), BLOCK * 2);
    }
    double took = seconds(start);
    freeSong(song);
    return took;
}

// Our player held to its plain mixing path, for comparison with the wide one.
double renderOursPlain(const char* path, int64_t frames, int64_t* checksum) {
    setMixPath(MIX_PLAIN);
    double took = renderOurs(path, frames, checksum);
    setMixPath(MIX_AVX512);
    return took;
}

double renderXmp(const char* path, int64_t frames, int64_t* checksum) {
    xmp_context c = xmp_create_context();
    if (xmp_load_module(c, const_cast<char*>(path)) != 0) {
        xmp_free_context(c);
        return -1;
    }
    Clock::time_point start = Clock::now();
    xmp_start_player(c, RATE, 0);
    xmp_set_player(c, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    std::vector<int16_t> pcm(size_t(BLOCK) * 2);
    for (int64_t done = 0; done < frames; done += BLOCK) {
        xmp_play_buffer(c, pcm.data(), BLOCK * 4, 0);
        sum(checksum, pcm.data(), BLOCK * 2);
    }
    double took = seconds(start);
    xmp_end_player(c);
    xmp_release_module(c);
    xmp_free_context(c);
    return took;
}

double renderOpenmpt(const char* path, int64_t frames, int64_t* checksum) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    openmpt::module* module = nullptr;
    try {
        module = new openmpt::module(bytes);
    } catch (...) {
        return -1;
    }
    Clock::time_point start = Clock::now();
    module->set_repeat_count(-1);
    module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    std::vector<int16_t> pcm(size_t(BLOCK) * 2);
    for (int64_t done = 0; done < frames; done += BLOCK) {
        module->read_interleaved_stereo(RATE, BLOCK, pcm.data());
        sum(checksum, pcm.data(), BLOCK * 2);
    }
    double took = seconds(start);
    delete module;
    return took;
}

bool mikmodReady = false;

double renderMikmod(const char* path, int64_t frames, int64_t* checksum) {
    if (!mikmodReady) {
        MikMod_RegisterDriver(&drv_nos);
        MikMod_RegisterAllLoaders();
        md_mixfreq = RATE;
        md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_SOFT_SNDFX | DMODE_INTERP;
        if (MikMod_Init("") != 0) return -1;
        mikmodReady = true;
    }
    MODULE* module = Player_Load(const_cast<char*>(path), 128, 0);
    if (module == nullptr) return -1;
    module->wrap = 1;
    module->loop = 1;
    Clock::time_point start = Clock::now();
    Player_Start(module);
    std::vector<int16_t> pcm(size_t(BLOCK) * 2);
    for (int64_t done = 0; done < frames; done += BLOCK) {
        VC_WriteBytes(reinterpret_cast<SBYTE*>(pcm.data()), BLOCK * 4);
        sum(checksum, pcm.data(), BLOCK * 2);
    }
    double took = seconds(start);
    Player_Stop();
    Player_Free(module);
    return took;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    double renderSeconds = 300;
    int runs = 1;
    std::vector<const char*> files;
    std::vector<std::string> written;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            renderSeconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--dense") == 0 && i + 1 < argc) {
            std::string dir = argv[++i];
            written = {dir + "/dense32.xm", dir + "/songlike32.xm"};
            if (!writeDenseXm(written[0].c_str()) || !writeSongLikeXm(written[1].c_str())) {
                std::fprintf(stderr, "quillo_peers: cannot write into %s\n", dir.c_str());
                return 1;
            }
        } else {
            files.push_back(argv[i]);
        }
    }
    for (size_t k = written.size(); k-- > 0;) files.insert(files.begin(), written[k].c_str());
    if (files.empty() || !(renderSeconds > 0) || runs < 1) {
        std::fprintf(stderr, "usage: quillo_peers [--seconds N] [--runs N] [--dense DIR] "
                             "FILE.xm...\n");
        return 2;
    }
    struct Peer {
        const char* name;
        Renderer render;
        double total;
    } peers[] = {{"quillo", renderOurs, 0},
                 {"plain", renderOursPlain, 0},
                 {"libxmp", renderXmp, 0},
                 {"libopenmpt", renderOpenmpt, 0},
                 {"libmikmod", renderMikmod, 0}};
    const int PEERS = int(sizeof peers / sizeof peers[0]);
    int64_t frames = int64_t(renderSeconds * RATE);
    std::printf("%-28s %4s", "file", "ch");
    for (const Peer& p : peers) std::printf(" %12s", p.name);
    std::printf(" %10s %10s\n", "ours/best", "ours/mikmod");
    for (const char* path : files) {
        installStandardFileHooks();
        Song* probe = loadSong(path, nullptr);
        int channels = probe != nullptr ? probe->channelCount : 0;
        freeSong(probe);
        const char* base = std::strrchr(path, '/');
        std::printf("%-28s %4d", base != nullptr ? base + 1 : path, channels);
        std::fflush(stdout);
        std::vector<double> times[PEERS];
        int64_t checksums[PEERS] = {};
        for (int run = 0; run < runs; ++run) {
            for (int k = 0; k < PEERS; ++k) {
                int64_t checksum = 0;
                double took = peers[k].render(path, frames, &checksum);
                if (took > 0) times[k].push_back(took);
                checksums[k] = checksum;
            }
        }
        double ours = 0, bestPeer = 0, mikmod = 0;
        for (int k = 0; k < PEERS; ++k) {
            Peer& p = peers[k];
            if (times[k].empty()) {
                std::printf(" %12s", "-");
                continue;
            }
            double took = median(times[k]);
            double factor = renderSeconds / took;
            // The mean magnitude shows that every renderer really produced sound.
            if (std::getenv("QUILLO_PEERS_LEVELS") != nullptr) {
                std::printf(" [%s level %.0f]", p.name, double(checksums[k]) / double(frames * 2));
            }
            p.total += took;
            std::printf(" %11.0fx", factor);
            if (p.render == renderOurs) {
                ours = factor;
            } else if (p.render != renderOursPlain && factor > bestPeer) {
                bestPeer = factor;
            }
            if (p.render == renderMikmod) mikmod = factor;
        }
        std::printf(" %10.2f %10.2f\n", bestPeer > 0 ? ours / bestPeer : 0.0,
                    mikmod > 0 ? ours / mikmod : 0.0);
        std::fflush(stdout);
    }
    std::printf("%-28s %4s", "all files", "");
    for (const Peer& p : peers) {
        std::printf(" %11.0fx", p.total > 0 ? renderSeconds * double(files.size()) / p.total : 0.0);
    }
    std::printf("\n");
    if (mikmodReady) MikMod_Exit();
    return 0;
}
