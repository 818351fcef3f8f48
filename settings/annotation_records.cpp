/*
 * Copies label records and grid regions between plain structs and the raw bytes of one setup
 * section. Each access looks the block up again, so no pointer into it is kept here. If the block
 * is unavailable, reads give zeros and writes do nothing. Reading and writing do not validate, so
 * callers run IsLabelRecordSound on what they read.
 */
#include "settings/annotation_records.h"

#include <cstring>

#include "settings/setup_file.h"

namespace {

uint8_t* LabelRecordAt(int32_t n) {
  uint8_t* block = LabelBlock();
  if (!block || n < 0 || n >= kLabelRecordCount) return nullptr;
  // Records follow the 64 region bytes: n = 12 starts at 64 + 12 * 136 = 1696 and ends at 1832,
  // exactly the block size.
  return block + kLabelRegionsBytes + static_cast<size_t>(n) * sizeof(sLabelStateRecord);
}

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

}  // namespace

uint8_t* LabelBlock() {
  const sSetupSection& section = GetSetupSections()[kLabelBlockSection];
  // The exact size match is what keeps the fixed offsets used here inside the section.
  return section.size == kLabelBlockSize ? section.state : nullptr;
}

sLabelStateRecord ReadLabelRecord(int32_t n) {
  sLabelStateRecord r{};
  if (const uint8_t* at = LabelRecordAt(n)) std::memcpy(&r, at, sizeof(r));
  return r;
}

void WriteLabelRecord(int32_t n, const sLabelStateRecord& record) {
  if (uint8_t* at = LabelRecordAt(n)) std::memcpy(at, &record, sizeof(record));
}

void FreeLabelRecord(int32_t n) {
  // inUse is the record's first four bytes, so position, text and style survive.
  if (uint8_t* at = LabelRecordAt(n)) std::memset(at, 0, sizeof(int32_t));
}

void ReadLabelRegions(sLabelRegionRecord out[kLabelRegionCount]) {
  const uint8_t* block = LabelBlock();
  if (!block) {
    std::memset(out, 0, kLabelRegionsBytes);
    return;
  }
  std::memcpy(out, block, kLabelRegionsBytes);
}

void WriteLabelRegions(const sLabelRegionRecord regions[kLabelRegionCount]) {
  if (uint8_t* block = LabelBlock()) std::memcpy(block, regions, kLabelRegionsBytes);
}

bool IsLabelRecordSound(const sLabelStateRecord& r, int32_t screenWidth, int32_t screenHeight,
                        std::string* why) {
  // The first failing test decides the reason; a zeroed record passes until its font, 0, is
  // refused.
  const char* problem = nullptr;
  if (!InRange(r.inUse, 0, 1)) {
    problem = "in-use word not 0 or 1";
  } else if (std::memchr(r.text, 0, sizeof(r.text)) == nullptr) {
    problem = "text not ended within 100 bytes";
  } else if (!InRange(r.textColour, 0, kLabelMaxColour) || !InRange(r.background, 0, kLabelMaxColour)) {
    problem = "colour outside 0-66";
  } else if (!InRange(r.outline, 0, 1)) {
    problem = "outline not 0 or 1";
  } else if (!InRange(r.font, kLabelSmallFont, kLabelLargeFont)) {
    problem = "font not 1 or 2";
  } else if (!InRange(r.currentRegion, 0, kLabelRegionCount - 1) ||
             !InRange(r.homeRegion, 0, kLabelRegionCount - 1)) {
    problem = "region index outside 0-3";
  } else if (!InRange(r.x, 0, screenWidth - 1) || !InRange(r.y, 0, screenHeight - 1)) {
    problem = "position off the screen";
  }
  if (problem && why) *why = problem;
  return problem == nullptr;
}
