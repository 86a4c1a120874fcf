// The page's entry. The program waits in the browser through ASYNCIFY, and a main that has
// waited returns into a runtime that stays up; exiting explicitly ends it, so that what is
// registered with atexit (closing the sound output) runs and the page stops playing.
#include "app/app.h"

#include <cstdlib>

int main() {
    std::exit(runQuillo());
}
