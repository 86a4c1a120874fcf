// The XM modules of the Debian game packages that scripts/setup --test installs.
#pragma once

#include <string>
#include <vector>

// Every .xm file under the packages' data folders, sorted.
std::vector<std::string> realModulePaths();

// A short test name made from the file name: letters and digits only.
std::string moduleTestName(const std::string& path);
