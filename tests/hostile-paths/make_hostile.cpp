// make_hostile KIND FORMAT PATH: makes one hostile path for the shell tests (KIND as the
// library test names its cases, FORMAT xm, bmp or png for the sparse file's header).
#include <cstdio>
#include <cstring>

#include "hostile_files.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: make_hostile KIND FORMAT PATH\n");
        return 2;
    }
    for (const HostileCase& hostile : HOSTILE_CASES) {
        if (strcmp(hostile.name, argv[1]) == 0)
            return makeHostileFile(argv[3], hostile.kind, hostileHeader(argv[2])) ? 0 : 1;
    }
    fprintf(stderr, "make_hostile: no case named %s\n", argv[1]);
    return 2;
}
