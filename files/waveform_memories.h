// The four waveform memories (signals 40-43, memory numbers 0-3, "Memory 1" to "Memory 4"). Each
// is kept in its own waveform file, C:\scope\memories\memory<n>.wfm with n the memory number + 1,
// so that the memories come back after a restart.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The memory file of memory m (0-3).
std::string MemoryFilePath(int32_t memory);

// The memory loaded last (0-3).
int32_t CurrentMemory();
void SetCurrentMemory(int32_t memory);

// Stores signal `source` into memory m: saves it to the memory's file and, when the source is not
// the memory itself, loads that file into the memory and shows message 43. Source -1 does
// nothing (0); a source without valid data gives message 41. Returns the save's or load's result.
uint16_t StoreToMemory(int32_t range, int32_t source, int32_t memory, bool show);
// Saves memory m to its file (after it was loaded from a user file); m outside 0-3 does nothing.
uint16_t SaveMemoryFile(int32_t range, int32_t memory);
// Loads every memory file that exists (after start-up); a missing file leaves its memory empty
// without a message, a bad one leaves it as it was. A memory left empty is switched off.
void LoadMemoryFiles(int32_t flag);
// Deletes the four memory files and blanks the memories (default setup). The current memory
// number is kept.
void ClearAllMemories();
// Shows the current memory after a load (`isDatabase`: the colour-grade database instead).
int32_t ShowLoadedMemory(bool isDatabase, int32_t flag);

// The memory group's services (loading the memory files once the group is built), for the
// application to install.
class cFilesGroupNeighbours;
std::unique_ptr<cFilesGroupNeighbours> MakeMemoryFilesGroupNeighbours();
