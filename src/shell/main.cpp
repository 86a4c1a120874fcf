/*
 * Process entry: runs the demo and returns its exit code.
 */
#include "shell/shell.h"

int main() {
    return runDemo();
}
