// Saving one signal to a waveform file and loading a file into a signal row. Both pause the
// acquisition and answer a 16-bit result.
//
// A save builds the whole file first and replaces the target in one step (a failure leaves the old
// file as it was). A load parses and checks the whole file into scratch first; only a file that
// passed every check changes the target signal.
#pragma once
#include <cstdint>
#include <string_view>

// Result codes of a save.
constexpr uint16_t kWfmSaveOk = 0;
constexpr uint16_t kWfmSaveNoData = 41;       // no signal or no valid data ("Waveform data is not valid.")
constexpr uint16_t kWfmSaveBadKind = 54;      // an X-versus-Y signal
constexpr uint16_t kWfmSaveWriteFailed = 0xFFFF;
// Result codes of a load.
constexpr uint16_t kWfmLoadOk = 0;
constexpr uint16_t kWfmLoadFailed = 104;

// The deepest record a file may hold (points): the deepest acquisition memory.
constexpr int32_t kWfmMaxFilePoints = 33554432;

// Saves signal `id`: range 0 the whole record, 1 (2) the part shown in window 1 (2) widened by a
// point on each side. 41 without a signal or valid data (id -1 silently, otherwise with message
// 41), 54 for X-versus-Y (with message 54), the disk-space check's code, 0xFFFF when the file
// cannot be written.
uint16_t SaveWaveformFile(int32_t range, int32_t id, std::string_view path, bool show);

// Loads the file into signal row `id`: 0, or 104 with the target unchanged (105 shown for a
// missing file, 6 for a foreign format, 41 for every other refusal, when `show`). A load into a
// waveform memory makes it the current memory and shows it (ShowLoadedMemory with `flag`).
uint16_t LoadWaveformFile(int32_t id, std::string_view path, bool show, int32_t flag);
