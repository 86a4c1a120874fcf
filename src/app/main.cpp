/*
 * The native entry: the program's exit code becomes the process's.
 */
#include "app/app.h"

int main() {
    return runQuillo();
}
