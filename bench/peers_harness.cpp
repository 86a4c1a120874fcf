// Renders the same stretch of the same modules with libxmp, libopenmpt, libmikmod (each with
// linear interpolation, 44100 Hz 16-bit stereo, no device) and with our player under the full
// rules and under the demo's, and prints each one's realtime factor, the ratio of ours (full
// rules) to the fastest peer and the full rules' CPU time over the demo rules'.
//   quillo_peers [--seconds N] [--runs N] [--dense DIR] FILE.xm...
// --dense first writes two 32-channel modules into DIR and adds them: one with every channel
// sounding all the time, one that plays like a real song. --runs renders every file N times
// with each renderer, the renderers taking turns, and takes each one's median time: the
// machine is shared, and alternating spreads other load over all of them alike.
// --xmrender PATH --mikmod-render PATH then times whole processes, as a user's render is:
// load, render, convert and write a 16-bit WAV, xmrender against a libmikmod program that
// does the same (mikmod_render), taking turns --process-runs times (11 by default) on every
// file of at least --process-channels channels (16 by default), xmrender once with
// --rules full and once with --rules demo; the figure is the process's CPU time, user plus
// system, as the median of its runs. --process-only skips the in-process table.
#include <libopenmpt/libopenmpt.hpp>
#include <mikmod.h>
#include <xmp.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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

double renderOurs(const char* path, int64_t frames, int64_t* checksum, SongRules rules) {
    installStandardFileHooks();
    Song* song = loadSong(path, nullptr, nullptr, rules);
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

double renderFull(const char* path, int64_t frames, int64_t* checksum) {
    return renderOurs(path, frames, checksum, SongRules::FULL);
}

double renderDemo(const char* path, int64_t frames, int64_t* checksum) {
    return renderOurs(path, frames, checksum, SongRules::DEMO);
}

// Our player (full rules) held to its plain mixing path, for comparison with the wide one.
double renderOursPlain(const char* path, int64_t frames, int64_t* checksum) {
    setMixPath(MIX_PLAIN);
    double took = renderFull(path, frames, checksum);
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

// CPU time (user + system) of one run of the program argv; negative when it failed.
double processSeconds(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The renderers' own lines (clip reports) would break the table.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage;
    if (wait4(child, &status, 0, &usage) != child) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
           double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int inProcess(const std::vector<const char*>& files, double renderSeconds, int runs);
int wholeProcess(const std::vector<const char*>& files, double renderSeconds, int runs,
                 int minChannels, const std::string& xmrender, const std::string& mikmodRender,
                 const std::string& outDir);

} // namespace

int main(int argc, char** argv) {
    double renderSeconds = 300;
    int runs = 1;
    int processRuns = 11;
    int processChannels = 16;
    bool processOnly = false;
    std::string xmrender, mikmodRender, outDir = "/tmp";
    std::vector<const char*> files;
    std::vector<std::string> written;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            renderSeconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--process-runs") == 0 && i + 1 < argc) {
            processRuns = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--process-channels") == 0 && i + 1 < argc) {
            processChannels = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--process-only") == 0) {
            processOnly = true;
        } else if (std::strcmp(argv[i], "--xmrender") == 0 && i + 1 < argc) {
            xmrender = argv[++i];
        } else if (std::strcmp(argv[i], "--mikmod-render") == 0 && i + 1 < argc) {
            mikmodRender = argv[++i];
        } else if (std::strcmp(argv[i], "--dense") == 0 && i + 1 < argc) {
            std::string dir = argv[++i];
            outDir = dir;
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
    if (files.empty() || !(renderSeconds > 0) || runs < 1 || processRuns < 1 ||
        (processOnly && (xmrender.empty() || mikmodRender.empty()))) {
        std::fprintf(stderr, "usage: quillo_peers [--seconds N] [--runs N] [--dense DIR] "
                             "[--xmrender PATH --mikmod-render PATH [--process-runs N] "
                             "[--process-channels N] [--process-only]] FILE.xm...\n");
        return 2;
    }
    int status = processOnly ? 0 : inProcess(files, renderSeconds, runs);
    if (!xmrender.empty() && !mikmodRender.empty()) {
        status |= wholeProcess(files, renderSeconds, processRuns, processChannels, xmrender,
                               mikmodRender, outDir);
    }
    if (mikmodReady) MikMod_Exit();
    return status;
}

namespace {

int channelsOf(const char* path) {
    installStandardFileHooks();
    // The full rules' loader takes every file the demo's takes, and more.
    Song* probe = loadSong(path, nullptr, nullptr, SongRules::FULL);
    int channels = probe != nullptr ? probe->channelCount : 0;
    freeSong(probe);
    return channels;
}

const char* baseName(const char* path) {
    const char* base = std::strrchr(path, '/');
    return base != nullptr ? base + 1 : path;
}

int wholeProcess(const std::vector<const char*>& files, double renderSeconds, int runs,
                 int minChannels, const std::string& xmrender, const std::string& mikmodRender,
                 const std::string& outDir) {
    std::printf("\nWhole process: load, render %.0f s, write a 16-bit WAV; CPU time user + "
                "system,\nmedian of %d alternating runs\n",
                renderSeconds, runs);
    std::printf("%-28s %4s %10s %10s %10s %8s %8s %10s\n", "file", "ch", "full", "demo",
                "libmikmod", "ratio", "demo", "full/demo");
    std::string out = outDir + "/peers-process.wav";
    char secondsText[32];
    std::snprintf(secondsText, sizeof secondsText, "%g", renderSeconds);
    int status = 0;
    for (const char* path : files) {
        int channels = channelsOf(path);
        if (channels < minChannels) continue;
        std::vector<double> full, demo, mikmod;
        for (int run = 0; run < runs; ++run) {
            // Each writes a new file, as a user's render does: replacing the last run's
            // would charge the release of its pages to the next.
            std::remove(out.c_str());
            double a =
                processSeconds({xmrender, path, out, "--seconds", secondsText, "--rules", "full"});
            std::remove(out.c_str());
            double d =
                processSeconds({xmrender, path, out, "--seconds", secondsText, "--rules", "demo"});
            std::remove(out.c_str());
            double b = processSeconds({mikmodRender, path, out, secondsText});
            if (a >= 0) full.push_back(a);
            if (d >= 0) demo.push_back(d);
            if (b >= 0) mikmod.push_back(b);
        }
        std::remove(out.c_str());
        std::printf("%-28s %4d", baseName(path), channels);
        if (full.empty() || demo.empty() || mikmod.empty()) {
            std::printf(" %10s %10s %10s\n", full.empty() ? "failed" : "",
                        demo.empty() ? "failed" : "", mikmod.empty() ? "failed" : "");
            status = 1;
            continue;
        }
        double a = median(full), d = median(demo), b = median(mikmod);
        // ratio: libmikmod's time over the full rules'; demo: over the demo rules'.
        std::printf(" %9.3fs %9.3fs %9.3fs %7.2fx %7.2fx %9.2f\n", a, d, b, a > 0 ? b / a : 0.0,
                    d > 0 ? b / d : 0.0, d > 0 ? a / d : 0.0);
        std::fflush(stdout);
    }
    return status;
}

int inProcess(const std::vector<const char*>& files, double renderSeconds, int runs) {
    struct Peer {
        const char* name;
        Renderer render;
        double total;
    } peers[] = {{"full", renderFull, 0},          {"demo", renderDemo, 0},
                 {"plain", renderOursPlain, 0},    {"libxmp", renderXmp, 0},
                 {"libopenmpt", renderOpenmpt, 0}, {"libmikmod", renderMikmod, 0}};
    const int PEERS = int(sizeof peers / sizeof peers[0]);
    int64_t frames = int64_t(renderSeconds * RATE);
    std::printf("In process: realtime factors of %.0f s on the rendering thread's CPU time, "
                "median of %d runs\n",
                renderSeconds, runs);
    std::printf("%-28s %4s", "file", "ch");
    for (const Peer& p : peers) std::printf(" %12s", p.name);
    std::printf(" %10s %10s %10s\n", "ours/best", "ours/mikmod", "full/demo");
    for (const char* path : files) {
        std::printf("%-28s %4d", baseName(path), channelsOf(path));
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
        double ours = 0, demo = 0, bestPeer = 0, mikmod = 0;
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
            if (p.render == renderFull) {
                ours = factor;
            } else if (p.render == renderDemo) {
                demo = factor;
            } else if (p.render != renderOursPlain && factor > bestPeer) {
                bestPeer = factor;
            }
            if (p.render == renderMikmod) mikmod = factor;
        }
        // full/demo: the full rules' CPU time over the demo rules'.
        std::printf(" %10.2f %10.2f %10.2f\n", bestPeer > 0 ? ours / bestPeer : 0.0,
                    mikmod > 0 ? ours / mikmod : 0.0, ours > 0 ? demo / ours : 0.0);
        std::fflush(stdout);
    }
    std::printf("%-28s %4s", "all files", "");
    for (const Peer& p : peers) {
        std::printf(" %11.0fx", p.total > 0 ? renderSeconds * double(files.size()) / p.total : 0.0);
    }
    std::printf("\n");
    return 0;
}

} // namespace
