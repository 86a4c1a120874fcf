// The program: the shell's frame loop with the scene's drawing installed in it.
#pragma once

// Installs the scene's view, render state and frame into the shell's hooks, then runs the
// demo. Returns the exit code of the process.
int runQuillo();
