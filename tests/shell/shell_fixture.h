// Puts the shell on the fake backend with GL-free stand-ins for its view, render state and
// frame, each leaving a line in the fake's call log.
#pragma once

#include "platform/fake/fake_window.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The calls from index `from` on.
    static std::vector<std::string> callsFrom(size_t from);
    static int countCalls(const std::string& line);
    static int countCallsStartingWith(const std::string& prefix);

public:
    static bool drawResult; // what the stand-in drawFrame returns

private:
    ShellHooks savedHooks = {};
};

extern const char* const TITLE;
