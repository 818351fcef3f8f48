// The type-specific fields of an instance's parameter record as the time measurements read them.
// The record's nine parameter words hold what the slot's edge settings give (BuildParamBlock): the
// slope mode, the from-reference flag (edges counted from the edge reference position), the first
// type word, the mode word, then two doubles (the first type value: a time asked for, a level in
// volts, an averaging span, or a two-part crossing time; the second: the first source's period of
// a phase pair). The two words after the part status keep the part's crossing level (a double).
#pragma once
#include <cstdint>
#include <cstring>

#include "measure/meas_instances.h"

namespace meas_fields {

constexpr int32_t kFromReferenceWord = 1;
constexpr int32_t kJitterUnitsWord = 2;
constexpr int32_t kAuxValue1Word = 4;
constexpr int32_t kAuxValue2Word = 6;

inline double ReadDouble(const int32_t* words) {
  double v = 0.0;
  std::memcpy(&v, words, sizeof v);
  return v;
}
inline void WriteDouble(int32_t* words, double v) { std::memcpy(words, &v, sizeof v); }

}  // namespace meas_fields

inline double AuxValue1(const sMeasParams& p) {
  return meas_fields::ReadDouble(&p.words[meas_fields::kAuxValue1Word]);
}
inline void SetAuxValue1(sMeasParams& p, double v) {
  meas_fields::WriteDouble(&p.words[meas_fields::kAuxValue1Word], v);
}
inline double AuxValue2(const sMeasParams& p) {
  return meas_fields::ReadDouble(&p.words[meas_fields::kAuxValue2Word]);
}
inline void SetAuxValue2(sMeasParams& p, double v) {
  meas_fields::WriteDouble(&p.words[meas_fields::kAuxValue2Word], v);
}
inline bool FromReference(const sMeasParams& p) {
  return p.words[meas_fields::kFromReferenceWord] != 0;
}
inline void SetFromReference(sMeasParams& p, bool on) {
  p.words[meas_fields::kFromReferenceWord] = on ? 1 : 0;
}
// The units a jitter result is given in (11 seconds, 31 unit intervals; see GetJitterUnitOverride).
inline int32_t JitterUnitsWord(const sMeasParams& p) { return p.words[meas_fields::kJitterUnitsWord]; }
inline const int32_t* JitterUnitsWordOf(const sMeasParams* p) {
  return p != nullptr ? &p->words[meas_fields::kJitterUnitsWord] : nullptr;
}
inline double CrossingLevel(const sMeasParams& p) { return meas_fields::ReadDouble(p.spare1); }
inline void SetCrossingLevel(sMeasParams& p, double v) { meas_fields::WriteDouble(p.spare1, v); }
