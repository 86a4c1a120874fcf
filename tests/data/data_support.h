// Where the generated data and the test artefacts live, and small file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The data folder the build generated (build folder + "/data").
std::string builtDataDir();
// QUILLO_ARTEFACTS when set, else the build folder; created when missing.
std::string artefactDir();
// Every file name the demo reads from data/, in load order.
std::vector<std::string> expectedDataFiles();

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
// Runs a shell command; true when it exits with status 0.
bool runCommand(const std::string& command);
