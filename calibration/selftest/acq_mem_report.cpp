/*
 * Builds the texts of acquisition-memory test reports: fixed messages, chip names looked up by
 * channel pair, and lines put together from numbers and error bits. The functions keep no state,
 * and AcqMemFailureLine takes the chip name as text, in the form AcqMemChipName gives it.
 */
#include "calibration/selftest/acq_mem_report.h"

#include <cstdio>

namespace {

struct sChipName {
  int32_t first, second;
  const char* name;
};
constexpr sChipName kChipNames[] = {
    {0, 0, "Chan 1 "},         {1, 1, "Chan 2 "},         {2, 2, "Chan 3 "},
    {3, 3, "Chan 4 "},         {4, 4, "Digital Bank 1 "}, {5, 5, "Digital Bank 2 "},
    {0, 1, "Chan 1 and 2 "},   {2, 3, "Chan 3 and 4 "},
};
constexpr int32_t kDataBits = 8;

std::string Binary(uint32_t byte) {
  // This text is eight characters wide, like the digits of any other byte, so the table columns
  // stay aligned.
  if (byte == 0) return "  none  ";
  std::string out;
  for (int32_t bit = kDataBits - 1; bit >= 0; --bit) out += (byte >> bit) & 1u ? '1' : '0';
  return out;
}

}  // namespace

const char kAcqMemBlockHeader[] = "Byte,   Bits in error low,  in error high, Single valued(Y/N)";
const char kAcqMemAcquisitionError[] = "Acquisition Error:";
const char kAcqMemAcquisitionLate[] = "Requested acquisition did not occur in alloted time period.";
const char kAcqMemShortedLines1[] =
    "Address lines with unexpected matching data strings indicating ";
const char kAcqMemShortedLines2[] = "possible shorted connections:";
const char kAcqMemCorruptedOverTime1[] =
    "Ram data error, look at ram enable lines and ram refresh lines";
const char kAcqMemCorruptedOverTime2[] = "Data is becoming corrupted over time";
const char kAcqMemSteadyError[] = "Ram data error, error does not change over test time interval";

// The pair is matched in order: (0, 1) finds "Chan 1 and 2 ", but (1, 0) finds nothing.
const char* AcqMemChipName(int32_t first, int32_t second) {
  for (const sChipName& n : kChipNames)
    if (n.first == first && n.second == second) return n.name;
  return "";
}

std::string AcqMemFailureLine(const char* test, const std::string& chip, const std::string& tail) {
  return std::string("Acq Memory ") + test + "failed on " + chip + tail;
}

// Word 0x10103 for block 5 gives 05, low bits 00000011, high bits 00000001 and N; without bit 16
// the last column is Y. From 100 up the block number takes a third character and shifts the rest.
std::string AcqMemBlockLine(int32_t block, uint32_t word) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", block);
  return std::string(number) + "       " + Binary(word & 0xFF) + "         " +
         Binary((word >> 8) & 0xFF) + "         " +
         (word & kAcqMemNotSingleValued ? "    N    " : "    Y    ");
}

std::string AcqMemDataBitLine(uint8_t bits) {
  std::string line = "Data bit ";
  for (int32_t k = 0; k < kDataBits; ++k)
    if (bits & (1u << k)) line += "D" + std::to_string(k) + ",";
  return line + " in error";
}

std::string AcqMemPassedWaitLine(double seconds) {
  char text[96];
  std::snprintf(text, sizeof text, " -- PASSED min/max data compare after a wait time of %g secs",
                seconds);
  return text;
}
