// The entry point of the Windows program (GUI subsystem): nothing from the instance, the
// command line or the show state is used, so it only hands over to the demo.
#include <windows.h>

int runQuillo();

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return runQuillo();
}
