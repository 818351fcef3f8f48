// The function builders: they set a function signal up from its sources (geometry, flags, units)
// and run the matching data iterator over the computation range. The two-source builder aligns
// the two records in time first, so that each output point pairs samples of the same instant.
#pragma once
#include <cstdint>

struct sDerivedDef;

// The time geometry of one source as the alignment needs it.
struct sAlignSource {
  double origin = 0.0;    // time of index 0
  double interval = 1.0;  // seconds a sample
  int32_t lastIndex = 0;  // last index of the record
  int32_t first = 0;      // computation range
  int32_t last = 0;
  double leftEdge = 0.0;  // the window's edges
  double rightEdge = 0.0;
  double lastSampleTime = 0.0;
  double TimeOf(double index) const { return index * interval + origin; }
  double IndexOf(double time) const { return (time - origin) / interval; }
};

// Where the two records meet: the first index and count of each, and F's origin and interval.
struct sAlignment {
  bool ok = false;
  float startLagA = 0, startLagB = 0, endShortA = 0, endShortB = 0;
  int32_t firstA = 0, firstB = 0, countA = 0, countB = 0;
  double originF = 0.0;
  double intervalF = 0.0;
  int32_t lastIndexF = -1;
};

// Aligns A and B. wholeRecords: both sources process their whole records (spans are origin to
// last sample, else the window edges). maxDepth: the deepest function record.
sAlignment AlignTwoSources(const sAlignSource& a, const sAlignSource& b, bool wholeRecords,
                           int32_t maxDepth);

// The builders over the definition's sources (16-bit sources; other formats leave the function
// without data). Return 1 when the function's horizontal attributes were set up anew.
int32_t BuildTwoSourceFunction(sDerivedDef& d);
int32_t BuildOneSourceFunction(sDerivedDef& d);
