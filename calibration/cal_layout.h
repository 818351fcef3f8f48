// The field registry of a calibration block: every field by address, name and type, in
// registration order, so that the block can be exported as a binary layout description
// ("<Rev> <Edition>.def") and dumped to and read back from the text file framecal.txt. A second
// block (the extra data a family archives after its block) can be described as well.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sTimeStamp;

// Type codes of the registry.
constexpr int32_t kCalFieldInt32 = 0;
constexpr int32_t kCalFieldInt32b = 1;
constexpr int32_t kCalFieldInt32c = 2;
constexpr int32_t kCalFieldFloat = 3;
constexpr int32_t kCalFieldDouble = 4;
constexpr int32_t kCalFieldUInt16 = 5;
constexpr int32_t kCalFieldUInt8 = 6;
constexpr int32_t kCalFieldBytes = 7;

struct sASCIICalEntry {
  static constexpr int32_t kNameBytes = 120;
  void* address = nullptr;
  char name[kNameBytes] = {};
  int32_t type = 0;
  int32_t size = 0;
};

class cCalLayout {
 public:
  cCalLayout(void* block, uint32_t length);
  ~cCalLayout();
  cCalLayout(const cCalLayout&) = delete;
  cCalLayout& operator=(const cCalLayout&) = delete;

  void SetSecondBlock(void* base, uint32_t length);
  // A field of the block (types 0-6; names cut at 119 characters).
  void DescribeField(void* address, int32_t type, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  void DescribeSecondField(void* address, int32_t type, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  // A type 7 field of `count` bytes.
  void DescribeBytes(void* address, int32_t count, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  // 2, 3, 4 or 6 consecutive doubles, x^0 first in memory, registered from the highest power
  // down as "<name>(x^k)".
  void DescribeLinearCoefs(void* address, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  void DescribeQuadraticCoefs(void* address, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  void DescribeCubicCoefs(void* address, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  void DescribeQuinticCoefs(void* address, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  // A date's eight bytes (hundredths, seconds, minutes, hours, day of month, month, years since
  // 1960, day of week) as "<prefix>TenMilli" ... "<prefix>DayOfWk".
  void DescribeDate(sTimeStamp& date, const char* prefix);

  // 1 when every byte of the block is described exactly once.
  int32_t CheckCoverage() const;

  // The text dump: one line per field of the block. 1 written, 0 when the file cannot be made.
  int32_t WriteText(const char* path) const;
  // Reads the text dump back into the block: 1 when every field's line was read and the block
  // took the values, 0 (the block unchanged) when the file cannot be opened, a line is missing,
  // over-long or not a number of its type, or a field's type is unknown.
  int32_t ReadText(const char* path);
  // The layout file "<Rev> <Edition>.def" in `folder`. 1 written.
  int32_t ExportDef(const char* folder) const;

  const std::vector<std::unique_ptr<sASCIICalEntry>>& Entries() const { return entries_; }
  const std::vector<std::unique_ptr<sASCIICalEntry>>& SecondEntries() const { return second_; }

 private:
  void Add(std::vector<std::unique_ptr<sASCIICalEntry>>& list, void* address, int32_t type,
           int32_t size, const char* name);
  void DescribeCoefs(void* address, int32_t count, const char* name);
  // Offset of `address` within the block at `base`.
  static int32_t OffsetIn(const void* base, const void* address);

  std::vector<std::unique_ptr<sASCIICalEntry>> entries_;
  std::vector<std::unique_ptr<sASCIICalEntry>> second_;
  void* base_;
  uint32_t length_;
  void* secondBase_ = nullptr;
  uint32_t secondLength_ = 0;
};

// Header accessors on a calibration block.
int32_t GetHeaderStatus(const void* block);
char* GetLabelAddress(void* block);
// Copies `text` into the Label when it is shorter than 128 characters; else the Label stays.
void SetLabel(void* block, const char* text);
