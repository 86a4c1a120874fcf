// Writes the golden per-tick trace of the demo song that the engine tests compare against.
// Run it (target regenerate-music-trace) only after checking that a change of the trace is
// intended.
#include <cstdio>
#include <string>

#include "demo_song.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.txt\n", argv[0]);
        return 2;
    }
    std::string trace = traceDemoSong(160);
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(trace.data(), 1, trace.size(), file) == trace.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: write failed\n", argv[1]);
        return 1;
    }
    return 0;
}
