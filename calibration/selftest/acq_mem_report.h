// What the board families' acquisition-memory self tests share for their reports: the name of a
// memory-controller chip after the input channels that feed it, and the texts of their log lines.
#pragma once
#include <cstdint>
#include <string>

// The name of a chip fed by the channel pair (first, second) (a one-channel chip: (c, c)), such
// as "Chan 1 and 2 "; names end with a blank. "" for a pair the table does not hold.
const char* AcqMemChipName(int32_t first, int32_t second);

// "Acq Memory " + test + "failed on " + chip name + tail; test names end with a blank
// ("register test ", "data test ", "min/max test ", "address test ").
std::string AcqMemFailureLine(const char* test, const std::string& chip,
                              const std::string& tail = "");
// The block table of the data tests: its header and the line of a block error word (bits 0-7
// read low, bits 8-15 read high, bit 16 not single valued).
extern const char kAcqMemBlockHeader[];
std::string AcqMemBlockLine(int32_t block, uint32_t word);
constexpr uint32_t kAcqMemNotSingleValued = 0x10000;
// "Data bit D0,D3, in error" for the set bits of a byte.
std::string AcqMemDataBitLine(uint8_t bits);
// " -- PASSED min/max data compare after a wait time of <seconds> secs".
std::string AcqMemPassedWaitLine(double seconds);

extern const char kAcqMemAcquisitionError[];
extern const char kAcqMemAcquisitionLate[];
extern const char kAcqMemShortedLines1[];
extern const char kAcqMemShortedLines2[];
extern const char kAcqMemCorruptedOverTime1[];
extern const char kAcqMemCorruptedOverTime2[];
extern const char kAcqMemSteadyError[];
