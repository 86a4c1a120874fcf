// mikmod_render SONG OUT.wav SECONDS: libmikmod's counterpart of xmrender for the
// whole-process comparison in bench/peers. It loads the module, renders SECONDS of it at 44100
// Hz 16-bit stereo with linear interpolation and writes a 16-bit WAV through libsndfile, as
// xmrender does, so that the two processes differ only in their players.
#include <mikmod.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mikmod_render SONG OUT.wav SECONDS\n");
        return 2;
    }
    const int rate = 44100;
    const int block = 4096;
    long long frames = (long long)(std::atof(argv[3]) * rate + 0.5);
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterAllLoaders();
    md_mixfreq = rate;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_SOFT_SNDFX | DMODE_INTERP;
    if (MikMod_Init("") != 0) return 1;
    MODULE* module = Player_Load(argv[1], 128, 0);
    if (module == nullptr) {
        std::fprintf(stderr, "mikmod_render: cannot load %s\n", argv[1]);
        return 1;
    }
    module->wrap = 1;
    module->loop = 1;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &info);
    if (out == nullptr) {
        std::fprintf(stderr, "mikmod_render: cannot write %s\n", argv[2]);
        return 1;
    }
    Player_Start(module);
    std::vector<short> pcm(size_t(block) * 2);
    for (long long done = 0; done < frames; done += block) {
        int n = frames - done < block ? int(frames - done) : block;
        VC_WriteBytes(reinterpret_cast<SBYTE*>(pcm.data()), ULONG(n) * 4);
        sf_writef_short(out, pcm.data(), n);
    }
    bool ok = sf_close(out) == 0;
    Player_Stop();
    Player_Free(module);
    MikMod_Exit();
    return ok ? 0 : 1;
}
