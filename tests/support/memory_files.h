// In-memory files served through the player's file hooks; every hook call is logged, so a
// test can check what the loader asked for.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "music/player.h"

struct MemoryFiles {
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> calls;
    int openHandles = 0;
};

// The files and the log, shared by all hook calls of the process.
MemoryFiles& memoryFiles();

// The five hooks on memoryFiles(). The seek hook is like fseek: any position from 0 on is
// accepted, even past the end.
void* memoryOpen(const char* path);
int memoryClose(void* handle);
int memoryRead(void* buffer, int32_t size, void* handle);
int memorySeek(void* handle, int32_t offset, int32_t origin);
int32_t memoryTell(void* handle);

// Installs the five hooks and clears the log.
void installMemoryHooks();

// Installs the memory hooks, serves the bytes as "song.xm" and loads it.
Song* loadBytes(const std::vector<uint8_t>& bytes, SampleLoader sampleLoader = nullptr,
                XmError* error = nullptr);
