#include "shell_fixture.h"

bool ShellTest::drawResult = true;
const char* const TITLE = "Quillo (Brannoc version)";

namespace {

void fakeResize(int32_t width, int32_t height) {
    fakeRecord("resizeView(" + std::to_string(width) + "x" + std::to_string(height) + ")");
}

bool fakeSetup() {
    fakeRecord("setupRenderState");
    return true;
}

bool fakeDraw() {
    fakeRecord("drawFrame");
    return ShellTest::drawResult;
}

} // namespace

void ShellTest::SetUp() {
    fakeReset();
    resetShellState();
    savedHooks = shellHooks;
    shellHooks = {fakeResize, fakeSetup, fakeDraw};
    // Reset for each test, so a test that makes drawing stop does not carry over into the next.
    drawResult = true;
}

void ShellTest::TearDown() {
    shellHooks = savedHooks;
}

std::vector<std::string> ShellTest::callsFrom(size_t from) {
    const auto& calls = fakeCalls();
    if (from >= calls.size()) return {};
    return std::vector<std::string>(calls.begin() + long(from), calls.end());
}

int ShellTest::countCalls(const std::string& line) {
    int count = 0;
    for (const auto& call : fakeCalls()) count += call == line;
    return count;
}

int ShellTest::countCallsStartingWith(const std::string& prefix) {
    int count = 0;
    for (const auto& call : fakeCalls()) count += call.compare(0, prefix.size(), prefix) == 0;
    return count;
}
