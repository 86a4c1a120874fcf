// The player's client interface: file hooks, the per-load stream, loading and freeing songs.
#pragma once

#include <cstdint>

#include "music/song.h"
#include "music/xm_loader.h"

typedef void* (*OpenHook)(const char* path);
typedef int (*CloseHook)(void* handle);
typedef int (*ReadHook)(void* buffer, int32_t size, void* handle);
typedef int (*SeekHook)(void* handle, int32_t offset, int32_t origin);
typedef int32_t (*TellHook)(void* handle);

struct FileHooks {
    OpenHook open;
    CloseHook close;
    ReadHook read;
    SeekHook seek;
    TellHook tell;
};

struct SongStream {
    void* handle;
};

enum : int32_t {
    SEEK_FROM_START = 0,
    SEEK_FROM_CURRENT = 1,
};

// Installs all five, or clears all five when any is missing.
void setFileHooks(OpenHook open, CloseHook close, ReadHook read, SeekHook seek, TellHook tell);
bool fileHooksInstalled();

SongStream* streamOpen(const char* path);
void streamClose(SongStream* stream);
int streamRead(void* buffer, int32_t size, SongStream* stream);
void streamSeek(SongStream* stream, int32_t offset, int32_t origin);
int32_t streamTell(SongStream* stream);

// The caller owns the song and releases it with freeSong. Null when the file cannot be
// opened or is refused, or when no hooks are installed; the reason then goes to *error
// when error is not null (NONE on success). The rules are the song's for its whole life; the
// demo's are the default.
Song* loadSong(const char* path, SampleLoader sampleLoader, XmError* error = nullptr,
               SongRules rules = SongRules::DEMO);
// Stops playback, then releases everything the song owns. False for a null song.
bool freeSong(Song* song);

// The largest module file the standard hooks open: far above any real module, far below
// what reading a file whole into samples could afford.
enum : int32_t { MAX_SONG_FILE_BYTES = 64 << 20 };

// Hooks on the C runtime's buffered files (fopen "rb", fclose, fread, fseek, ftell); they
// open regular files of at most MAX_SONG_FILE_BYTES only.
void installStandardFileHooks();
