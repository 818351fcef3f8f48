// Shorthands for the marker request a compute routine fills when its instance has markers:
// two times (marker mode 1), two levels (mode 2), both pairs (mode 3), or none (mode 0).
#pragma once
#include "measure/statistic_kernels.h"

inline void MarkTimes(double t1, double t2) {
  sMarkerRequest& r = g_MarkerRequest;
  r.time1 = t1;
  r.time2 = t2;
  r.request = kMarkerTimesValid;
  r.xStatus = 0;
}
inline void MarkLevels(double y1, double y2) {
  sMarkerRequest& r = g_MarkerRequest;
  r.level1 = static_cast<float>(y1);
  r.level2 = static_cast<float>(y2);
  r.request = kMarkerLevelsValid;
  r.yStatus = 0;
}
inline void MarkBoth(double t1, double t2, double y1, double y2) {
  MarkTimes(t1, t2);
  MarkLevels(y1, y2);
  g_MarkerRequest.request = kMarkerTimesValid | kMarkerLevelsValid;
}
inline void MarkNone() { g_MarkerRequest.request = 0; }
