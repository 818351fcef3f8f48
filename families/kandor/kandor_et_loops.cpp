/*
 * Removes short pulses from the digital lines of an equivalent-time record, decides which records
 * may be taken in equivalent time, and installs the family's explicit loops. The deglitcher works
 * in place: it fills the empty points, counts how often each bit toggles, then cleans only the
 * bits that rarely do.
 */
#include "families/kandor/kandor_et_loops.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "acquisition/acq_loop.h"

namespace Kandor {

namespace {

constexpr int32_t kEtMaxSource = 5;
constexpr int32_t kEtBits = 16;
constexpr double kEtRareToggle = 0.1;
constexpr int32_t kRecordSources = 128;

}  // namespace

void DeglitchDigital(uint16_t* data, const uint16_t* tag, int32_t points, double step) {
  if (!data || !tag || points <= 0) return;
  const double whole = std::ceil(step);
  // The shortest pulse that survives, in points: a step of 5 gives ceil(log2 5) + 1 = 4, and a
  // step of 1 or less gives 1, which leaves nothing to remove.
  const int32_t u = whole <= 1 ? 1 : static_cast<int32_t>(std::ceil(std::log2(whole))) + 1;
  if (u <= 1) return;
  // Empty points take the last filled value (the first filled one before it).
  int32_t first = points - 1;
  for (int32_t i = 0; i < points; ++i)
    if (tag[i] & kEtFilled) {
      first = i;
      break;
    }
  uint16_t held = data[first];
  int32_t filled = 0;
  for (int32_t i = 0; i < points; ++i) {
    if (tag[i] & kEtFilled) {
      held = data[i];
      ++filled;
    } else {
      data[i] = held;
    }
  }
  // This also keeps the toggle rate below from dividing by zero.
  if (filled == 0) return;
  // How often each bit toggles between filled points.
  int32_t toggles[kEtBits] = {};
  int32_t previous = -1;
  for (int32_t i = 0; i < points; ++i) {
    if (!(tag[i] & kEtFilled)) continue;
    if (previous >= 0)
      for (int32_t b = 0; b < kEtBits; ++b)
        if (((data[i] ^ data[previous]) >> b) & 1) ++toggles[b];
    previous = i;
  }
  struct sChange {
    int32_t at;
    uint16_t before;
  };
  std::vector<sChange> history;
  for (int32_t b = 0; b < kEtBits; ++b) {
    // A busy bit is left alone: 11 toggles in 100 filled points skip it, 10 don't.
    if (static_cast<double>(toggles[b]) / filled > kEtRareToggle) continue;
    const uint16_t mask = static_cast<uint16_t>(1u << b);
    // The first entry is a sentinel that the size test below never lets go, so back() is always
    // valid.
    history.assign(1, {-u, static_cast<uint16_t>(data[0] & mask)});
    for (int32_t l = 1; l < points; ++l) {
      const uint16_t now = data[l] & mask, before = data[l - 1] & mask;
      if (now == before) continue;
      const sChange last = history.back();
      // With u = 4, a rise at 10 and a fall at 12 clear points 10 and 11. The rise is then dropped
      // from the history, so the next edge is measured from the change before it.
      if (history.size() > 1 && l - last.at < u) {
        // A pulse shorter than u points: its points take the level from before it.
        for (int32_t i = last.at; i < l; ++i)
          data[i] = static_cast<uint16_t>((data[i] & ~mask) | last.before);
        history.pop_back();
      } else {
        history.push_back({l, before});
      }
    }
  }
}

// ---- the loops

bool EtRecordAllowed(const sAcqRecord* record) {
  if (!record) return false;
  // Sources 0 to 5 pass; one from 6 to 127 refuses the whole record.
  for (int32_t id = kEtMaxSource + 1; id < kRecordSources; ++id)
    if (record->sources.Contains(id)) {
      std::fprintf(stderr, "Kandor: an equivalent-time record with source %d is refused\n", id);
      return false;
    }
  return true;
}

void InstallKandorExplicitLoops() {
  // The loops are static so that the pointers handed over stay valid after the return; a second
  // call installs the same objects.
  static cKandorExplNormAcqLoop norm;
  static cKandorExplAvgAcqLoop avg;
  static cKandorExplTrigQualAcqLoop qual;
  SetFamilyLoop(kLoopExplNorm, &norm);
  SetFamilyLoop(kLoopExplAvg, &avg);
  SetFamilyLoop(kLoopExplTrigQual, &qual);
}

}  // namespace Kandor
