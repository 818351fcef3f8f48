// The record of the mask test's source as the alignment and the automask read it: every point's
// time and sample code, fetched through the source's buffer manager (a channel's record lies in
// the acquisition's memory, a function's in its own buffer).
#pragma once
#include <cstdint>
#include <vector>

class cScopeSignal;

struct sMaskSourceRecord {
  cScopeSignal* signal = nullptr;
  double first = 0.0, interval = 0.0;  // the time of point 0 and between points
  std::vector<int16_t> codes;
  double TimeAt(size_t i) const { return first + static_cast<double>(i) * interval; }
  double ValueOf(int16_t code) const;
};
// False when the source has no record of at least two points.
bool FetchMaskSourceRecord(int32_t source, sMaskSourceRecord* record);
