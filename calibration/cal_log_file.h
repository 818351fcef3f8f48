// The calibration log as a file: C:\scope\temp\<name> takes a short heading (the software
// revision, the computer's name, the date and the time) and then every line of the calibration
// log window as it reads now, one per line.
#pragma once
#include <cstdint>

struct sTextWin;

// Writes the log of `window` (the calibration log window when null); 0 when the file cannot be
// written (a name that leaves the temp folder counts as such), else 1.
int32_t SaveCalTextLog(const char* name, const sTextWin* window = nullptr);
