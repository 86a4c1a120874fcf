// The player's terminal: keys from stdin in raw mode, one status line on stderr, and the
// signals that end the program or resize the line. Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <string>

enum class Key { NONE, PAUSE, NEXT_ORDER, PREVIOUS_ORDER, NEXT_SONG, PREVIOUS_SONG, QUIT };

struct TerminalSetup {
    bool keys;   // stdin is a terminal: raw mode, keys read
    bool status; // stderr is a terminal: the status line is drawn
    bool plain;  // TERM=dumb (or unset): no colour, no cursor movement
    bool utf8;   // the locale's character set is UTF-8
};

// Looks at stdin, stderr, TERM and the locale, installs the signal handlers (SIGINT, SIGTERM,
// SIGHUP end the program; SIGWINCH resizes the line) and puts stdin into raw mode when it
// is a terminal. Call once, before anything else starts threads.
TerminalSetup openTerminal();
// Gives the terminal back as it was: modes, cursor, a line end after the status line. Safe
// to call more than once.
void closeTerminal();

// Waits up to milliseconds for a key (or a signal) and returns the first one pressed.
Key readKey(int32_t milliseconds);

// The exit status a signal asked for (128 + its number), or 0.
int32_t signalExitStatus();

// Draws line (already cut to statusColumns()) over the previous status line.
void drawStatus(const std::string& line);
// Writes message as a line of its own above the status line.
void printAboveStatus(const std::string& message);
// Columns the status line may use: the terminal's width less one, so it never wraps.
int32_t statusColumns();
