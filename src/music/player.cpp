/*
 * Routes every file access of song loading through five installable hooks, and loads and frees
 * songs. setFileHooks keeps the hooks only as a complete set; the stream functions pass a
 * SongStream's handle to them, and return 0 or do nothing when the stream or the hook is missing.
 * loadSong opens one stream per load, hands it to readXm and closes it whatever the read gave.
 * freeSong waits while fillBusy is set and stops playback before it releases any memory the output
 * thread could be mixing from.
 */
#include "music/player.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "music/output.h"
#include "music/xm_loader.h"

// Zeroed until setFileHooks installs a full set; a null open hook is the test for no hooks.
static FileHooks fileHooks = {};

void setFileHooks(OpenHook open, CloseHook close, ReadHook read, SeekHook seek, TellHook tell) {
    // A partial set is refused as a whole, so fileHooksInstalled can check the open hook alone.
    if (open && close && read && seek && tell) {
        fileHooks = FileHooks{open, close, read, seek, tell};
    } else {
        fileHooks = FileHooks{};
    }
}

bool fileHooksInstalled() {
    return fileHooks.open != nullptr;
}

// Null when no hooks are installed or the open hook fails; nothing stays allocated then.
SongStream* streamOpen(const char* path) {
    if (!fileHooksInstalled()) return nullptr;
    // calloc leaves handle null until the open hook fills it.
    SongStream* stream = static_cast<SongStream*>(calloc(1, sizeof(SongStream)));
    if (!stream) return nullptr;
    stream->handle = fileHooks.open(path);
    if (!stream->handle) {
        free(stream);
        return nullptr;
    }
    return stream;
}

void streamClose(SongStream* stream) {
    if (!stream) return;
    if (fileHooks.close) fileHooks.close(stream->handle);
    free(stream);
}

int streamRead(void* buffer, int32_t size, SongStream* stream) {
    if (!stream || !fileHooks.read) return 0;
    return fileHooks.read(buffer, size, stream->handle);
}

void streamSeek(SongStream* stream, int32_t offset, int32_t origin) {
    if (!stream || !fileHooks.seek) return;
    fileHooks.seek(stream->handle, offset, origin);
}

int32_t streamTell(SongStream* stream) {
    if (!stream || !fileHooks.tell) return 0;
    return fileHooks.tell(stream->handle);
}

Song* loadSong(const char* path, SampleLoader sampleLoader, XmError* error, SongRules rules) {
    // Without an error pointer the result goes to a local, so the code below can always write
    // *error. It starts as CANNOT_OPEN, which is what every early return reports except a failed
    // allocation.
    XmError ignored;
    if (!error) error = &ignored;
    *error = XmError::CANNOT_OPEN;
    if (!path || !fileHooksInstalled()) return nullptr;
    // Zeroed, so freeSong finds null instruments and patterns when readXm fails before allocating
    // them.
    Song* song = static_cast<Song*>(calloc(1, sizeof(Song)));
    if (!song) {
        *error = XmError::OUT_OF_MEMORY;
        return nullptr;
    }
    SongStream* stream = streamOpen(path);
    if (!stream) {
        free(song);
        return nullptr;
    }
    song->sampleLoader = sampleLoader;
    song->rules = rules;
    bool read = readXm(song, stream, error);
    // The stream is closed on both outcomes; a failed read still releases what readXm allocated,
    // through freeSong.
    streamClose(stream);
    if (read) return song;
    freeSong(song);
    return nullptr;
}

// Waits for the output thread to leave its block, stops playback, then releases the song.
// Slots past each instrument's sampleCount hold the shared empty sample and are not freed.
bool freeSong(Song* song) {
    if (!song) return false;
    // Busy-waits while the output thread reports a block fill in progress, before playback stops
    // and memory is released.
    while (fillBusy.load(std::memory_order_acquire)) {}
    stopPlayback(song);
    if (song->instruments) {
        for (int32_t i = 0; i < song->instrumentCount; i++) {
            Instrument& instrument = song->instruments[i];
            for (int32_t j = 0; j < instrument.sampleCount; j++) {
                // Empty slots below sampleCount are skipped.
                if (!instrument.samples[j]) continue;
                free(instrument.samples[j]->data);
                free(instrument.samples[j]->floatData);
                free(instrument.samples[j]);
            }
        }
        free(song->instruments);
    }
    if (song->patterns) {
        // Each pattern slot below patternSlotCount has its cells freed; freeing a null pointer
        // does nothing.
        for (int32_t p = 0; p < song->patternSlotCount; p++) free(song->patterns[p].cells);
        free(song->patterns);
    }
    free(song);
    return true;
}

// Regular files up to MAX_SONG_FILE_BYTES only: opening a FIFO would wait for a writer,
// and a huge file would be read whole into sample data.
static void* standardOpen(const char* path) {
    struct stat status;
    if (!path || stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    if (status.st_size > MAX_SONG_FILE_BYTES) return nullptr;
    return fopen(path, "rb");
}

static int standardClose(void* handle) {
    return fclose(static_cast<FILE*>(handle));
}

static int standardRead(void* buffer, int32_t size, void* handle) {
    // A size of 0 or below reads nothing, so the cast below never sees a negative count.
    if (size <= 0) return 0;
    return static_cast<int>(
        fread(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(handle)));
}

static int standardSeek(void* handle, int32_t offset, int32_t origin) {
    // Any origin other than SEEK_FROM_CURRENT seeks from the start.
    return fseek(static_cast<FILE*>(handle), offset,
                 origin == SEEK_FROM_CURRENT ? SEEK_CUR : SEEK_SET);
}

static int32_t standardTell(void* handle) {
    // ftell's long narrowed to the hook's 32 bits; files above MAX_SONG_FILE_BYTES are refused at
    // open.
    return static_cast<int32_t>(ftell(static_cast<FILE*>(handle)));
}

void installStandardFileHooks() {
    setFileHooks(standardOpen, standardClose, standardRead, standardSeek, standardTell);
}
