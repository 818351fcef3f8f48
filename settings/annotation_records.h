// The label block of the setup (its section 27, 1832 bytes): the four label regions (the
// waveform grids on the screen, 64 bytes) followed by 13 records of 136 bytes, the twelve
// annotations by slot and the status label's. The labels write their records on every move and
// style change; after a recall the display makes them again from the block. Records come from
// setup files and remote setup blocks: each is checked before use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int32_t kLabelRegionCount = 4;
constexpr int32_t kAnnotationSlots = 12;
constexpr int32_t kStatusLabelStateRecord = kAnnotationSlots;
constexpr int32_t kLabelRecordCount = kAnnotationSlots + 1;
constexpr int32_t kLabelTextSize = 100;  // 99 characters and the terminator
constexpr int32_t kLabelBlockSection = 27;

#pragma pack(push, 1)
struct sLabelRegionRecord {
  int32_t left, top, right, bottom;
};
struct sLabelStateRecord {
  int32_t inUse;
  int32_t x;
  int32_t y;
  int32_t textColour;
  int32_t background;
  char text[kLabelTextSize];
  int32_t outline;
  int32_t font;
  int32_t currentRegion;
  int32_t homeRegion;
};
#pragma pack(pop)
static_assert(sizeof(sLabelRegionRecord) == 16);
static_assert(sizeof(sLabelStateRecord) == 136);
static_assert(offsetof(sLabelStateRecord, text) == 20);
static_assert(offsetof(sLabelStateRecord, outline) == 120);
static_assert(offsetof(sLabelStateRecord, homeRegion) == 132);
constexpr size_t kLabelRegionsBytes = kLabelRegionCount * sizeof(sLabelRegionRecord);
constexpr size_t kLabelBlockSize = kLabelRegionsBytes + kLabelRecordCount * sizeof(sLabelStateRecord);
static_assert(kLabelBlockSize == 1832);

// The live block (null when the setup holds none of that size).
uint8_t* LabelBlock();
// Record n (0-12) of the live block; an empty record outside.
sLabelStateRecord ReadLabelRecord(int32_t n);
void WriteLabelRecord(int32_t n, const sLabelStateRecord& record);
// Marks record n free, leaving the rest.
void FreeLabelRecord(int32_t n);
void ReadLabelRegions(sLabelRegionRecord out[kLabelRegionCount]);
void WriteLabelRegions(const sLabelRegionRecord regions[kLabelRegionCount]);

// Palette indexes and fonts a record may name.
constexpr int32_t kLabelMaxColour = 66;
constexpr int32_t kLabelSmallFont = 1;
constexpr int32_t kLabelLargeFont = 2;
// Whether a record in use may be made into a label on a screen of the size given: in use 0 or 1,
// its text ended within the 100 bytes, colours 0-66, outline 0 or 1, font 1 or 2, region indexes
// 0-3, its corner on the screen. False with the reason.
bool IsLabelRecordSound(const sLabelStateRecord& record, int32_t screenWidth, int32_t screenHeight,
                        std::string* why);
