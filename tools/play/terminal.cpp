#include "terminal.h"

#include "status.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

struct TerminalState {
    TerminalSetup setup;
    bool raw = false;
    struct termios saved;
    int32_t drawnColumns = 0; // of the status line on screen; 0: none drawn
    int32_t columns = 79;
    // Bytes of an arrow key's escape sequence read so far.
    char pending[8];
    int32_t pendingLength = 0;
};

TerminalState terminal;

// Written by the signal handlers, read by the main loop: lock-free atomics are safe in both.
std::atomic<int> exitSignal{0};
std::atomic<bool> resized{true};

void writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= size_t(n);
    }
}

void writeText(const std::string& text) {
    writeAll(STDERR_FILENO, text.data(), text.size());
}

// Only async-signal-safe calls: the terminal must come back even when the program is
// ended in the middle of drawing.
void restoreModes() {
    if (terminal.raw) tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved);
    if (terminal.setup.status && !terminal.setup.plain) {
        const char show[] = "\x1b[?25h";
        writeAll(STDERR_FILENO, show, sizeof show - 1);
    }
}

void onExitSignal(int number) {
    exitSignal.store(128 + number);
}

void onResize(int) {
    resized.store(true);
}

void handle(int number, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a signal ends the wait for a key at once
    sigaction(number, &action, nullptr);
}

void readWidth() {
    struct winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        terminal.columns = size.ws_col - 1;
}

// Clears the status line so that something else can be written from its start.
void clearStatus() {
    if (terminal.drawnColumns == 0) return;
    if (terminal.setup.plain)
        writeText("\r" + std::string(size_t(terminal.drawnColumns), ' ') + "\r");
    else
        writeText("\r\x1b[K");
    terminal.drawnColumns = 0;
}

Key keyFor(char c) {
    switch (c) {
    case ' ': return Key::PAUSE;
    case 'n':
    case 'N': return Key::NEXT_SONG;
    case 'p':
    case 'P': return Key::PREVIOUS_SONG;
    case 'q':
    case 'Q': return Key::QUIT;
    default: return Key::NONE;
    }
}

// Arrow keys come as ESC [ C or ESC O C (right) and ESC [ D or ESC O D (left); the escape
// sequences may arrive split across reads.
Key feed(char c) {
    if (terminal.pendingLength == 0) {
        if (c == 0x1B) {
            terminal.pending[terminal.pendingLength++] = c;
            return Key::NONE;
        }
        return keyFor(c);
    }
    if (terminal.pendingLength == 1) {
        if (c == '[' || c == 'O') {
            terminal.pending[terminal.pendingLength++] = c;
            return Key::NONE;
        }
        terminal.pendingLength = 0;
        return feed(c);
    }
    // Parameters (digits, ';') may come before the final byte, as in ESC [ 1 ; 2 C.
    if ((c >= '0' && c <= '9') || c == ';') {
        if (terminal.pendingLength < int32_t(sizeof terminal.pending)) {
            terminal.pending[terminal.pendingLength++] = c;
            return Key::NONE;
        }
    }
    terminal.pendingLength = 0;
    if (c == 'C') return Key::NEXT_ORDER;
    if (c == 'D') return Key::PREVIOUS_ORDER;
    return Key::NONE;
}

} // namespace

TerminalSetup openTerminal() {
    TerminalSetup& setup = terminal.setup;
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    setup.utf8 = codeset != nullptr &&
                 (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    const char* term = std::getenv("TERM");
    setup.plain = term == nullptr || term[0] == 0 || std::strcmp(term, "dumb") == 0;
    setup.status = isatty(STDERR_FILENO) != 0;
    setup.keys = isatty(STDIN_FILENO) != 0;

    handle(SIGINT, onExitSignal);
    handle(SIGTERM, onExitSignal);
    handle(SIGHUP, onExitSignal);
    handle(SIGWINCH, onResize);
    // A closed terminal or pipe must not kill the program before it has put things back.
    signal(SIGPIPE, SIG_IGN);

    if (setup.keys && tcgetattr(STDIN_FILENO, &terminal.saved) == 0) {
        struct termios raw = terminal.saved;
        // Keys arrive one by one and unechoed; Ctrl-C still raises SIGINT.
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        terminal.raw = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    setup.keys = terminal.raw;
    if (setup.status && !setup.plain) writeText("\x1b[?25l");
    return setup;
}

void closeTerminal() {
    if (terminal.drawnColumns > 0) {
        writeText("\n");
        terminal.drawnColumns = 0;
    }
    restoreModes();
    terminal.raw = false;
    terminal.setup.status = false;
}

Key readKey(int32_t milliseconds) {
    if (exitSignal.load() != 0) return Key::NONE;
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, terminal.setup.keys ? 1 : 0, milliseconds);
    if (ready <= 0 || !terminal.setup.keys) return Key::NONE;
    char bytes[16];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    Key key = Key::NONE;
    for (ssize_t i = 0; i < n; ++i) {
        Key k = feed(bytes[i]);
        if (key == Key::NONE) key = k;
    }
    // A lone Escape key: nothing follows it within the read.
    if (n > 0 && terminal.pendingLength == 1 && bytes[n - 1] == 0x1B) terminal.pendingLength = 0;
    return key;
}

int32_t signalExitStatus() {
    return exitSignal.load();
}

int32_t statusColumns() {
    if (resized.exchange(false)) readWidth();
    return terminal.columns;
}

void drawStatus(const std::string& line) {
    if (!terminal.setup.status) return;
    int32_t columns = textColumns(line);
    if (terminal.setup.plain) {
        // No cursor movement beyond the carriage return: spaces cover a longer old line.
        std::string text = "\r" + line;
        if (columns < terminal.drawnColumns)
            text += std::string(size_t(terminal.drawnColumns - columns), ' ');
        writeText(text);
    } else {
        writeText("\r" + line + "\x1b[K");
    }
    terminal.drawnColumns = columns > 0 ? columns : 1;
}

void printAboveStatus(const std::string& message) {
    clearStatus();
    writeText(message + "\n");
}
