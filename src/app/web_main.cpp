// The page's entry. The program waits in the browser through ASYNCIFY, and a main that has
// waited returns into a runtime that stays up; exiting explicitly ends it, so that what is
// registered with atexit runs and the page stops playing. The sound output is closed first,
// on the program's own stack: in the threadless page its thread is a fiber, and no fiber can
// run from the exit handlers, which the runtime calls beneath main's frames.
#include "app/app.h"
#include "music/output.h"

#include <cstdlib>

int main() {
    int code = runQuillo();
    closeOutput();
    std::exit(code);
}
