/*
 * Keeps one record for marker A and one for marker B, and turns a record's time on a signal into
 * screen positions and cursor readouts. Attaching creates or reuses a record and lists it under
 * its source; RunMarkerHooks then passes a signal's listed records to the hook chosen by sample
 * format and signal kind. The update routines settle the time and index first, then the column and
 * level, then move the marker objects and post. The pool owns the records, while lists and partner
 * links merely point at them, and the window being analyzed is shared state set before the hooks
 * run.
 */
#include "measure/marker_tracks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "measure/marker_neighbours.h"
#include "measure/meas_iterators.h"
#include "measure/meas_kernel_table.h"
#include "measure/measurement_markers.h"
#include "measure/result_units.h"
#include "measure/statistic_kernels.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

sMarkerTimePair g_MarkerTimes, g_MarkerTimesCopy;

namespace {

constexpr int32_t kVersusKind = 4;
constexpr int32_t kVerticalHistogramKind = 5;
constexpr int32_t kHistogramKinds[] = {5, 6};
constexpr int32_t kTwoWordKind = 8;  // marker B sits one sample further
constexpr int32_t kHookRan = 2;
constexpr int32_t kSignals = kSignalAnalysisRecordCount;
constexpr int32_t kMarkerTracksContexts = 2;
// A versus marker's time is a percentage of the way through its record, from 0 to this value.
constexpr double kMarkerTracksPercent = 100.0;

// A detached record leaves its list but stays in the pool, so MarkerTrack still returns it and a
// later attach reuses it.
struct sTracks {
  std::array<std::unique_ptr<sMarkerTrack>, 2> pool;
  std::array<std::vector<sMarkerTrack*>, kSignals> lists;
  int32_t window = 0;  // the window whose analysis runs the hooks
};

sTracks& T() {
  static sTracks t;
  return t;
}

std::unique_ptr<cMarkerSources>& SourcesSlot() {
  static std::unique_ptr<cMarkerSources> s;
  return s;
}
cMarkerSources& Sources() {
  static cMarkerSources defaults;
  return SourcesSlot() ? *SourcesSlot() : defaults;
}

cMarkerObjectNeighbours& N() { return MarkerObjectNeighbours(); }

bool ValidSource(int32_t s) { return s >= 0 && s < kSignals; }

cScopeSignal* MarkerTracksSignalOf(int32_t id) {
  return g_pSignalMgr != nullptr && ValidSource(id) ? g_pSignalMgr->Signal(id) : nullptr;
}

int32_t KindOf(int32_t id, int32_t context = kContextWindow1) {
  const cScopeSignal* s = MarkerTracksSignalOf(id);
  return s != nullptr ? s->GetKind(context) : -1;
}
bool IsVerticalHistogram(int32_t id) { return KindOf(id) == kVerticalHistogramKind; }
bool IsVersus(int32_t id) { return KindOf(id) == kVersusKind; }

// The signal counts as shown when either of the two low bits of the window's display word is set.
bool ShownIn(int32_t id, int32_t window) {
  const sSignalAnalysisRecord* r = SignalAnalysisRecord(id);
  return r != nullptr && window >= 0 && window < kMarkerTracksContexts &&
         (r->displayWord[window] & 3u) != 0;
}
bool ShownAnywhere(int32_t id) { return ShownIn(id, 0) || ShownIn(id, 1); }

// Without a record the post goes to the readout with source -1. A record whose mask lacks the
// readout bits posts nothing.
void Post(const sMarkerTrack* r, int32_t s2, int32_t type, int32_t status, int32_t id,
          double value) {
  const int32_t mode = r != nullptr ? (r->postMask & kMarkerPostReadouts) : kPostToReadout;
  if (mode == 0) return;
  const int32_t s1 = r != nullptr ? r->source : -1;
  PostReadout(s1, s2, type, status, mode, id, value, nullptr, nullptr,
              MeasTypeTraits(type).digitsAdjust);
}
void PostInvalid(const sMarkerTrack* r, int32_t s2, int32_t type, int32_t id) {
  Post(r, s2, type, kMarkerStatusInvalid, id, 0.0);
}

// Hundredths of a second within the same minute, or -1 when the two stamps differ beyond that.
bool WithinPostInterval(const sTimeStamp& a, const sTimeStamp& b) {
  // Only stamps of the same second can be within the interval: hundredth 99 and hundredth 1 of the
  // next second count as apart, which lets a post through.
  if (a.seconds != b.seconds || a.minutes != b.minutes || a.hours != b.hours || a.day != b.day ||
      a.month != b.month || a.years != b.years || a.dayOfWeek != b.dayOfWeek)
    return false;
  return std::abs(int32_t{a.hundredths} - int32_t{b.hundredths}) <= kMarkerPostInterval;
}

void Unlist(sMarkerTrack* r) {
  // The list is found through the record's source, so a record has to be unlisted before its
  // source is changed.
  if (r == nullptr || !ValidSource(r->source)) return;
  auto& list = T().lists[r->source];
  list.erase(std::remove(list.begin(), list.end(), r), list.end());
}

sMarkerTrack* Listed(int32_t source, int32_t which) {
  if (!ValidSource(source)) return nullptr;
  for (sMarkerTrack* r : T().lists[source])
    if (r->which == which) return r;
  return nullptr;
}

// The window checks of a record on its source: status, index and side.
void PlaceInWindow(sMarkerTrack* r, const cScopeSignal& s, int32_t towards) {
  // The checks use window 0 whichever window is being analyzed. `towards` carries the sign of the
  // step that moved the marker, or 0 when it was not stepped.
  const cWindowSig* ws = s.GetWindowSig(0);
  r->side = kMarkerInside;
  if (ws == nullptr) {
    r->xStatus = kMarkerStatusNoData;
    r->index = kMarkerNotOnRecord;
    return;
  }
  const sXWindowBlock& b = ws->X().attribute;
  if (r->time < b.leftGuard) {
    // A marker stepped towards the window from outside jumps to the near guard: with guards at -5
    // and 5, a time of -8 becomes -5 for a step to the right. Otherwise it keeps its time and
    // records the side, which MarkerColumn turns into an off-window code.
    if (towards > 0) {
      r->time = b.leftGuard;
    } else {
      r->xStatus = kMarkerStatusOutside;
      r->index = kMarkerNotOnRecord;
      r->side = kMarkerLeftOfWindow;
      return;
    }
  } else if (r->time > b.rightGuard) {
    if (towards < 0) {
      r->time = b.rightGuard;
    } else {
      r->xStatus = kMarkerStatusOutside;
      r->index = kMarkerNotOnRecord;
      r->side = kMarkerRightOfWindow;
      return;
    }
  }
  if (ws->X().status > kWindowNothingInside) {
    r->xStatus = kMarkerStatusNoData;
    r->index = kMarkerNotOnRecord;
    return;
  }
  const double interval = s.GetSampleInterval(kContextWindow1);
  const double origin = s.GetSampleOrigin(kContextWindow1);
  const int32_t last = s.GetLastIndex(kContextWindow1);
  // A zero interval gives -1, which the range test below rejects as invalid.
  double index = interval != 0.0 ? (r->time - origin) / interval : -1.0;
  if (s.GetKind(kContextWindow1) == kTwoWordKind && r->which == 1) index += 1.0;
  // Written as a negated range test so that a NaN index fails it as well.
  if (!(index >= 0.0 && index <= last)) {
    r->xStatus = kMarkerStatusInvalid;
    r->index = kMarkerNotOnRecord;
    return;
  }
  // A marker stepped onto a guard reads as outside, yet it keeps its index, so its level can still
  // be tracked.
  r->xStatus = towards != 0 && (r->time == b.leftGuard || r->time == b.rightGuard)
                   ? kMarkerStatusOutside
                   : kMarkerStatusValid;
  r->index = static_cast<float>(index);
}

// A row of a level on the record's source in a window (the display's conversion).
int32_t LevelToRow(int32_t source, int32_t window, double level) {
  const cScopeSignal* s = MarkerTracksSignalOf(source);
  const cWindowSig* ws = s != nullptr ? s->GetWindowSig(window) : nullptr;
  if (ws == nullptr || !std::isfinite(ws->valuePerPixel) || ws->valuePerPixel == 0.0f) return 0;
  const sScreenRect box = N().GridBox(0);
  // The grid's centre row stands for the signal's vertical centre. With cy 140, a level 8 above
  // the centre and -0.25 per pixel, the row is 140 - 32 = 108.
  const double row = box.cy + (level - s->GetVerticalCentre(window)) / ws->valuePerPixel;
  // Clamped before the cast, because converting a double outside the int32_t range is undefined.
  return std::isfinite(row) ? static_cast<int32_t>(std::clamp(row, -1.0e6, 1.0e6)) : 0;
}

}  // namespace

// ---- sources

bool cMarkerSources::Samples(int32_t signal, double index, bool /*xRecord*/, sMarkerSamples* out) {
  cScopeSignal* s = MarkerTracksSignalOf(signal);
  if (s == nullptr || !std::isfinite(index) || index < 0.0) return false;
  const int32_t last = s->GetLastIndex(kContextCurrent);
  if (last < 0 || index > last) return false;
  // The two record points either side of the index, never the screen's reduction of them: a
  // reduced fetch of a record longer than the grid is wide holds one value a column.
  struct cTwo final : cMeasIter<short> {
    cTwo(cScopeSignal* sig, int32_t first, int32_t count)
        : cMeasIter<short>(sig, nullptr, first, count, kMeasFetchEveryPoint, 0, 1, 0) {}
  };
  // Steps back one point at the end of the record so that a pair still exists: with last index 9,
  // index 9 uses points 8 and 9. A record of one point gives the same point as both ends.
  const int32_t first = std::min(static_cast<int32_t>(index), std::max(last - 1, 0));
  const int32_t count = last > 0 ? 2 : 1;
  cTwo it(s, first, count);
  if (it.Data() == nullptr || it.WalkCount() < count) return false;
  const sMeasCodes codes = it.Codes();
  out->x0 = first;
  out->x1 = first + count - 1;
  out->c0 = it.Data()[0];
  out->c1 = it.Data()[(count - 1) * it.Stride()];
  out->highClip = codes.highClip;
  out->lowClip = codes.lowClip;
  out->status = 0;
  // One special code is enough to set the status, and the later point overrides the earlier: high
  // clip followed by low clip gives 4.
  for (int32_t c : {out->c0, out->c1}) {
    if (c == codes.highClip) out->status = 3;
    else if (c == codes.lowClip) out->status = 4;
    else if (c == codes.noValue) out->status = 17;
  }
  return true;
}

// The default takes the X record to be as long as the signal's own, so a versus marker steps both
// indices by the same amount.
int32_t cMarkerSources::VersusXLastIndex(int32_t signal) {
  const cScopeSignal* s = MarkerTracksSignalOf(signal);
  return s != nullptr ? s->GetLastIndex(kContextCurrent) : -1;
}

void InstallMarkerSources(std::unique_ptr<cMarkerSources> sources) {
  SourcesSlot() = std::move(sources);
}

// ---- records

sMarkerTrack* MarkerTrack(int32_t which) {
  return which == 0 || which == 1 ? T().pool[which].get() : nullptr;
}

// The reference is to the live list, which attaching and detaching change; a caller that may
// trigger either while iterating needs a copy.
const std::vector<sMarkerTrack*>& SignalMarkers(int32_t signal) {
  static const std::vector<sMarkerTrack*> none;
  return ValidSource(signal) ? T().lists[signal] : none;
}

void ClearMarkerTracks() {
  sTracks& t = T();
  // The lists go first, so that none is left pointing at a record the pool has freed.
  for (auto& l : t.lists) l.clear();
  for (auto& p : t.pool) p.reset();
}

// Attaches the markers whose bits are set in whichMask, bit 0 for A and bit 1 for B. A marker with
// an invalid source is passed over and its record left as it was.
void AttachMarkerPair(int32_t whichMask, int32_t sourceA, int32_t sourceB, double timeA,
                      double timeB, int32_t postMask, void* readoutRecord) {
  sTracks& t = T();
  const int32_t sources[2] = {sourceA, sourceB};
  const double times[2] = {timeA, timeB};
  for (int32_t which = 0; which < 2; ++which) {
    if ((whichMask & (1 << which)) == 0) continue;
    const int32_t source = sources[which];
    if (!ValidSource(source)) continue;
    const double time = std::isfinite(times[which]) ? times[which] : 0.0;
    std::unique_ptr<sMarkerTrack>& slot = t.pool[which];
    if (!slot) {
      slot = std::make_unique<sMarkerTrack>();
      slot->which = which;
      slot->postMask = postMask;
    } else {
      Unlist(slot.get());
      // A second owner adds its bits to the mask, so both are served by the one record until
      // DetachMarkers takes one of them out.
      slot->postMask |= postMask;
      slot->stamp = sTimeStamp{};
    }
    sMarkerTrack* r = slot.get();
    r->source = source;
    r->time = time;
    // Differs from the time on purpose: PostXMarkerReadouts then sees the marker as moved and
    // posts the first readout without waiting for the interval.
    r->lastPostedTime = time + kMarkerTracksPercent;
    r->xStatus = r->yStatus = kMarkerStatusInvalid;
    r->readoutRecord = readoutRecord;
    if (Listed(source, which) == nullptr) t.lists[source].push_back(r);
    sMarkerTrack* other = t.pool[1 - which].get();
    r->partner = other;
    if (other != nullptr) other->partner = r;
    BlankCursorReadouts(kMarkerStatusInvalid, kMarkerStatusInvalid);
  }
}

void DetachMarkers(int32_t whichMask, int32_t sourceA, int32_t sourceB, int32_t owner) {
  const int32_t sources[2] = {sourceA, sourceB};
  for (int32_t which = 0; which < 2; ++which) {
    if ((whichMask & (1 << which)) == 0) continue;
    sMarkerTrack* r = Listed(sources[which], which);
    if (r == nullptr) continue;
    // The record is unlisted when the caller is its sole owner. When readouts and record share it,
    // the branch below clears the caller's bit and leaves the marker running for the other.
    if (r->postMask == owner) {
      Unlist(r);
      N().ResetAndRedrawMarkers();
      BlankCursorReadouts(kMarkerStatusInvalid, kMarkerStatusInvalid);
      if (sMarkerTrack* other = Listed(sources[1 - which], 1 - which)) other->partner = nullptr;
      r->partner = nullptr;
    } else if (r->postMask == (kMarkerPostReadouts | kMarkerPostRecord) &&
               (owner == kMarkerPostReadouts || owner == kMarkerPostRecord)) {
      r->postMask &= ~owner;
    }
  }
}

void BlankCursorReadouts(int32_t statusY1, int32_t statusY2) {
  auto post = [](int32_t type, int32_t status, int32_t id) {
    PostReadout(-1, -1, type, status, kPostToReadout, id, 0.0, nullptr, nullptr,
                MeasTypeTraits(type).digitsAdjust);
  };
  post(kCursorTypeX, kMarkerStatusInvalid, kReadoutCursorXA);
  post(kCursorTypeX, kMarkerStatusInvalid, kReadoutCursorXB);
  post(kCursorTypeDX, kMarkerStatusInvalid, kReadoutCursorDX);
  post(kCursorTypeInverseDX, kMarkerStatusInvalid, kReadoutCursorInverseDX);
  post(kCursorTypeY, statusY1, kReadoutCursorYA);
  post(kCursorTypeY, statusY2, kReadoutCursorYB);
  post(kCursorTypeDY, kMarkerStatusInvalid, kReadoutCursorDY);
}

void PostMarkerReadout(int32_t which, int32_t type, int32_t status, double value, int32_t sourceA,
                       int32_t sourceB) {
  // Any value of `which` other than 0 means marker B. Adding b to the A id relies on the ids of A
  // and B being consecutive.
  const int32_t b = which == 0 ? 0 : 1;
  const int32_t own = b == 0 ? sourceA : sourceB, other = b == 0 ? sourceB : sourceA;
  int32_t id = -1;
  switch (type) {
    case kCursorTypeX: id = kReadoutCursorXA + b; break;
    case kCursorTypeY: id = kReadoutCursorYA + b; break;
    case kCursorTypeDY: id = kReadoutCursorDY; break;
    case kCursorTypeDX: id = kReadoutCursorDX; break;
    case kCursorTypeInverseDX: id = kReadoutCursorInverseDX; break;
    default: return;
  }
  PostReadout(ValidSource(own) ? own : -1, ValidSource(other) ? other : -1, type, status,
              kPostToReadout, id, std::isfinite(value) ? value : 0.0, nullptr, nullptr,
              MeasTypeTraits(type).digitsAdjust);
}

void ResetCursorReadouts(int32_t statusY1, int32_t statusY2) {
  N().ResetAndRedrawMarkers();
  BlankCursorReadouts(statusY1, statusY2);
}

void ResetMarkersAndReadouts(int32_t statusY1, int32_t statusY2) {
  N().ResetAllMarkers();
  BlankCursorReadouts(statusY1, statusY2);
}

void EraseMarkerPair(int32_t n) { N().EraseMarkerPair(n); }

// Copies just the pairs the request marks as valid; the other pair keeps its earlier values.
// Returns the request bits, or 0 when the markers do not track a measurement.
int32_t ApplyMarkerRequest() {
  if (!MarkersTrackMeasurement()) return 0;
  const sMarkerRequest& r = g_MarkerRequest;
  if (r.request & kMarkerTimesValid) {
    g_MarkerTimes.time1 = g_MarkerTimesCopy.time1 = r.time1;
    g_MarkerTimes.time2 = g_MarkerTimesCopy.time2 = r.time2;
  }
  if (r.request & kMarkerLevelsValid) {
    g_MarkerTimes.level1 = g_MarkerTimesCopy.level1 = r.level1;
    g_MarkerTimes.level2 = g_MarkerTimesCopy.level2 = r.level2;
  }
  return r.request;
}

// ---- readouts

void PostXMarkerReadouts(sMarkerTrack* r, int32_t force) {
  if (r == nullptr) return;
  // The partner's move counts too, because the differences posted below depend on both times.
  const bool moved = r->time != r->lastPostedTime ||
                     (r->partner != nullptr && r->partner->time != r->partner->lastPostedTime);
  // The stamp compared here is written by PostYMarkerReadouts, not by this routine.
  if (!force && !moved && WithinPostInterval(N().Now(), r->stamp)) return;
  r->lastPostedTime = r->time;
  r->deltaInvalid = 0;
  // A vertical histogram's horizontal quantity runs up the screen, so its X value goes to the Y
  // readout and its difference to the DY readout.
  const bool ownHistogram = IsVerticalHistogram(r->source);
  Post(r, r->source, kCursorTypeX, kMarkerStatusValid,
       (ownHistogram ? kReadoutCursorYA : kReadoutCursorXA) + r->which, r->time);
  const sMarkerTrack* p = r->partner;
  if (p == nullptr) return;
  // The difference is B minus A whichever marker posts: A at 2 and B at 5 give 3 from either side.
  const double d = r->which == 0 ? p->time - r->time : r->time - p->time;
  const bool partnerHistogram = IsVerticalHistogram(p->source);
  // A versus marker's time is a percentage of its record, so no time difference can be formed with
  // it.
  if (IsVersus(r->source) || IsVersus(p->source)) {
    PostInvalid(r, p->source, kCursorTypeDX, kReadoutCursorDX);
    PostInvalid(r, p->source, kCursorTypeInverseDX, kReadoutCursorInverseDX);
  } else if (ownHistogram && partnerHistogram) {
    Post(r, p->source, kCursorTypeDX, kMarkerStatusValid, kReadoutCursorDY, d);
    PostInvalid(r, p->source, kCursorTypeInverseDX, kReadoutCursorInverseDX);
  } else if (ownHistogram || partnerHistogram) {
    // With one histogram the two markers measure along different screen axes, so both differences
    // are posted as invalid.
    PostInvalid(r, p->source, kCursorTypeDX, kReadoutCursorDY);
    PostInvalid(r, p->source, kCursorTypeInverseDX, kReadoutCursorInverseDX);
  } else {
    const bool invalid = r->deltaInvalid != 0 || p->deltaInvalid != 0;
    Post(r, p->source, kCursorTypeDX, invalid ? kMarkerStatusInvalid : kMarkerStatusValid,
         kReadoutCursorDX, invalid ? 0.0 : d);
    // Narrowed before the finite test, so that a tiny difference such as 1e-40, whose inverse
    // exceeds the float range, is posted as invalid.
    const float inverse = d != 0.0 ? static_cast<float>(1.0 / d) : 0.0f;
    if (invalid || d == 0.0 || !std::isfinite(inverse))
      PostInvalid(r, p->source, kCursorTypeInverseDX, kReadoutCursorInverseDX);
    else
      Post(r, p->source, kCursorTypeInverseDX, kMarkerStatusValid, kReadoutCursorInverseDX,
           inverse);
  }
}

int32_t PostYMarkerReadouts(sMarkerTrack* r, int32_t force) {
  if (r == nullptr) return kHookRan;
  const sTimeStamp now = N().Now();
  if (!force && WithinPostInterval(now, r->stamp)) return kHookRan;
  const bool ownHistogram = IsVerticalHistogram(r->source);
  Post(r, r->source, kCursorTypeY, r->yStatus,
       (ownHistogram ? kReadoutCursorXA : kReadoutCursorYA) + r->which,
       r->yStatus <= 3 ? r->level : 0.0);
  const sMarkerTrack* p = r->partner;
  // With both markers on one source, B alone posts the difference. On different sources their
  // hooks run in separate passes, so either marker posts it.
  const bool difference = p != nullptr && (r->which == 1 || p->source != r->source);
  if (difference) {
    // B minus A again, widened to double before subtracting.
    const double v = r->which == 0 ? double{p->level} - r->level : double{r->level} - p->level;
    // A status above 3 on either marker makes the difference invalid; failing that, a 1 on either
    // is passed on as 1.
    const int32_t status = (r->yStatus > 3 || p->yStatus > 3)   ? kMarkerStatusInvalid
                           : (r->yStatus == 1 || p->yStatus == 1) ? 1
                                                                   : kMarkerStatusValid;
    const bool partnerHistogram = IsVerticalHistogram(p->source);
    if (ownHistogram == partnerHistogram)
      Post(r, p->source, kCursorTypeDY, status,
           ownHistogram ? kReadoutCursorDX : kReadoutCursorDY,
           status == kMarkerStatusInvalid ? 0.0 : v);
    else
      PostInvalid(r, p->source, kCursorTypeDY, ownHistogram ? kReadoutCursorDX : kReadoutCursorDY);
  }
  // Starts the interval for the X readouts as well, which read the same stamp.
  r->stamp = now;
  if (r->postMask & kMarkerPostRecord) r->recordFilled = 1;
  return kHookRan;
}

// ---- positions

int32_t MarkerColumn(const sMarkerTrack& r, int32_t window, const sScreenRect& rect) {
  // The special codes come before any conversion: hidden when nothing is drawn or the source is
  // off, otherwise the left or right code when PlaceInWindow found the time outside.
  if (!N().MarkersDrawn() || !ShownAnywhere(r.source)) return kMarkerPixelHidden;
  if (r.side == kMarkerLeftOfWindow) return kMarkerPixelLeft;
  if (r.side == kMarkerRightOfWindow) return kMarkerPixelRight;
  const cScopeSignal* s = MarkerTracksSignalOf(r.source);
  const cWindowSig* ws = s != nullptr ? s->GetWindowSig(window) : nullptr;
  if (ws == nullptr) return kMarkerPixelHidden;
  const sXWindowBlock& b = ws->X().attribute;
  if (!std::isfinite(b.timePerPixel) || b.timePerPixel == 0.0 || !std::isfinite(r.time))
    return kMarkerPixelHidden;
  const double pixels = std::clamp((r.time - b.leftGuard) / b.timePerPixel, -1.0e6, 1.0e6);
  // For a vertical histogram the result is a row counted up from the bottom: 100 pixels with the
  // bottom at 280 give 180. The caller swaps row and column afterwards.
  if (IsVerticalHistogram(r.source)) return rect.bottom - static_cast<int32_t>(pixels);
  return std::clamp<int32_t>(static_cast<int32_t>(pixels) + rect.left, rect.left, rect.right);
}

// Reads the level at the record's index and stores it with its status, so the index has to be
// settled first. Returns the level's row in the window.
int32_t TrackWaveformLevel(sMarkerTrack* r, int32_t window) {
  const cScopeSignal* s = MarkerTracksSignalOf(r->source);
  sMarkerSamples n;
  if (s == nullptr || !Sources().Samples(r->source, r->index, false, &n)) {
    r->yStatus = kMarkerStatusNoData;
    r->level = 0.0f;
    return 0;
  }
  const double i = r->index;
  const int32_t kind = s->GetKind(kContextWindow1);
  int32_t code = n.lowClip;
  r->yStatus = kMarkerStatusValid;
  switch (n.status) {
    case 0:
      if (n.c0 == n.c1 || n.x1 == n.x0) {
        code = n.c0;
      } else if (kind == kVersusKind) {
        // A versus source takes the nearer point instead of a value in between; at equal distance
        // the earlier one wins.
        code = (i - n.x0) <= (n.x1 - i) ? n.c0 : n.c1;
      } else {
        // Linear interpolation measured back from the later point: codes 100 at 4 and 200 at 5
        // with index 4.25 give 200 - 0.75 * 100 = 125. The cast drops any fraction.
        code = static_cast<int32_t>(n.c1 - (n.x1 - i) * (n.c1 - n.c0) / (n.x1 - n.x0));
      }
      break;
    case 2: code = kind == kVersusKind ? 0 : n.c1; break;
    case 3: case 8: case 13: r->yStatus = kMarkerStatusClipHigh; code = n.highClip; break;
    case 4: case 9: case 14: r->yStatus = kMarkerStatusClipLow; code = n.lowClip; break;
    // Statuses 7 and 2 rest on a single point, c0 here and c1 above, except on a versus source,
    // which takes code 0. Statuses without a case, such as the 17 of the default source, end as no
    // data.
    case 7: code = kind == kVersusKind ? 0 : n.c0; break;
    default: r->yStatus = kMarkerStatusNoData; code = n.lowClip; break;
  }
  r->level = r->yStatus <= 3 ? static_cast<float>(code * s->GetVerticalIncrement(kContextWindow1) +
                                                  s->GetVerticalOffset(kContextWindow1))
                             : 0.0f;
  // The level is already stored by now, so the readouts have it even when no markers are drawn.
  return N().MarkersDrawn() ? LevelToRow(r->source, window, r->level) : 0;
}

int32_t MarkerLevelRow(sMarkerTrack* r, int32_t window, const sScreenRect& rect) {
  const cScopeSignal* s = MarkerTracksSignalOf(r->source);
  // A vertical histogram gets the grid's left edge because the caller swaps this row into the
  // column.
  const int32_t failed = N().MarkersDrawn() && IsVerticalHistogram(r->source) ? rect.left
                                                                               : kMarkerPixelHidden;
  if (r->index == kMarkerNotOnRecord || !ShownAnywhere(r->source) || s == nullptr) {
    r->yStatus = kMarkerStatusSourceOff;
    return failed;
  }
  return TrackWaveformLevel(r, window);
}

int32_t UpdateWaveformMarker(sMarkerTrack* r, int32_t force) {
  cScopeSignal* s = r != nullptr ? MarkerTracksSignalOf(r->source) : nullptr;
  if (s == nullptr) return kHookRan;
  const int32_t window = T().window;
  const int32_t n = r->pendingSteps;
  if (n == 0) {
    PlaceInWindow(r, *s, 0);
  } else {
    // Stepping the marker by hand ends its edge tracking.
    r->edgeTracking = 0;
    const double old = r->time;
    const double interval = s->GetSampleInterval(kContextWindow1);
    const double origin = s->GetSampleOrigin(kContextWindow1);
    const cWindowSig* ws = s->GetWindowSig(0);
    const double pixelsPerSample = ws != nullptr ? ws->X().attribute.pixelsPerSample : 0.0;
    const int32_t kind = s->GetKind(kContextWindow1);
    const bool sampleStepping =
        kind == kHistogramKinds[0] || kind == kHistogramKinds[1];
    if (sampleStepping && r->index != kMarkerNotOnRecord && interval != 0.0) {
      // On a histogram a step moves by whole bins and lands on a bin's centre: with origin 0,
      // interval 2 and time 5, one step gives (1 + 2 + 0.5) * 2 = 7.
      r->time = origin + (n + std::trunc((r->time - origin) / interval) + 0.5) * interval;
    } else if (pixelsPerSample != 0.0 && std::isfinite(pixelsPerSample)) {
      // Here a step is one pixel: at 4 pixels per sample, two steps move the time by half a sample
      // interval.
      r->time += n * interval / pixelsPerSample;
    } else {
      r->time += n * interval;
    }
    if (!std::isfinite(r->time)) r->time = old;
    PlaceInWindow(r, *s, n);
    // The detent at zero: a step across time zero stops there.
    if ((old < 0.0 && r->time >= 0.0) || (old > 0.0 && r->time <= 0.0)) {
      // From -1 a step to 2 ends at 0. A marker that starts at 0 passes neither test, so the next
      // step leaves zero freely.
      r->time = 0.0;
      N().StartDetentTimer(kDetentMilliseconds);
      N().ClearKnobAcceleration();
      // The time has changed since the last placement, so index, status and side are worked out
      // again. The 0 keeps a zero outside the window from being pulled to a guard.
      PlaceInWindow(r, *s, 0);
    }
    // Cleared at once so that a later run, such as the one for the other window, does not apply
    // the same steps again.
    r->pendingSteps = 0;
    N().PostViewAction(r->which == 0 ? kActionMarkerAMoved : kActionMarkerBMoved);
  }
  const sScreenRect rect = N().GridBox(window == 1 ? 1 : 0);
  int32_t column = MarkerColumn(*r, window, rect);
  int32_t row = MarkerLevelRow(r, window, rect);
  // The horizontal axis of a vertical histogram runs up the screen, so the two positions change
  // places before the marker objects move.
  if (IsVerticalHistogram(r->source)) std::swap(column, row);
  if (ShownIn(r->source, window)) {
    N().TrackTimeMarker(window, r->which, column, r->source, window, row);
    N().TrackLevelMarker(window, r->which, row, r->source, window, column);
  }
  if (window == 0) {
    // X has to be posted before Y: the Y post renews the shared stamp, which would then hold back
    // an unmoved X readout.
    PostXMarkerReadouts(r, force);
    PostYMarkerReadouts(r, force);
  }
  return kHookRan;
}

int32_t UpdateVersusMarker(sMarkerTrack* r, int32_t force) {
  cScopeSignal* s = r != nullptr ? MarkerTracksSignalOf(r->source) : nullptr;
  if (s == nullptr) return kHookRan;
  const int32_t window = T().window;
  const int32_t ny = s->GetLastIndex(kContextWindow1);
  const int32_t nx = Sources().VersusXLastIndex(r->source);
  const int32_t n = r->pendingSteps;
  // A record of one point has nowhere to step to: the marker keeps its place.
  if (ny > 0 && nx > 0) {
    // Carries a step past one end round to the other: with last index 100, -3 becomes 97 and 104
    // becomes 4. It wraps once, so the clamp catches steps longer than the record.
    auto wrap = [](double v, int32_t last) {
      if (v < 0.0) v += last;
      if (v > last) v -= last;
      return std::clamp(v, 0.0, static_cast<double>(last));
    };
    double index = r->index == kMarkerNotOnRecord ? ny * r->time / kMarkerTracksPercent : r->index;
    double position = r->samplePosition;
    if (n != 0) {
      // The shorter record moves by whole points and the longer in proportion: with nx 50 and ny
      // 100, one step adds 1 to the position and 2 to the index.
      if (nx < ny) {
        position += n;
        index += static_cast<double>(n) * ny / nx;
      } else {
        index += n;
        position += static_cast<double>(n) * nx / ny;
      }
      index = wrap(index, ny);
      position = wrap(position, nx);
      r->time = index / ny * kMarkerTracksPercent;
    } else {
      // Without a step both indices follow from the percentage, so a time set from elsewhere takes
      // effect: 25 on a record with last index 200 gives index 50.
      index = ny * r->time / kMarkerTracksPercent;
      position = nx * r->time / kMarkerTracksPercent;
    }
    r->index = static_cast<float>(index);
    r->samplePosition = static_cast<float>(position);
  }
  if (n != 0) {
    r->pendingSteps = 0;
    N().PostViewAction(r->which == 0 ? kActionMarkerAMoved : kActionMarkerBMoved);
  }
  int32_t column = N().MarkersDrawn() ? kMarkerPixelHidden : -1;
  int32_t row = column;
  sMarkerSamples xs;
  if (!ShownAnywhere(r->source)) {
    r->xStatus = r->yStatus = kMarkerStatusSourceOff;
  } else if (ny > 0 && Sources().Samples(r->source, r->samplePosition, true, &xs)) {
    r->xStatus = xs.status == 0 ? kMarkerStatusValid
                 : (xs.status == 3 || xs.status == 8 || xs.status == 13) ? kMarkerStatusClipHigh
                 : (xs.status == 4 || xs.status == 9 || xs.status == 14) ? kMarkerStatusClipLow
                                                                          : kMarkerStatusNoData;
    const double frac = r->samplePosition - xs.x0;
    // Interpolates the X code between the two points; when both ends are the same point its code
    // is used, which avoids a division by zero.
    const double code = xs.x1 != xs.x0 ? xs.c0 + frac * (xs.c1 - xs.c0) / (xs.x1 - xs.x0) : xs.c0;
    // Adding 0.5 before truncating rounds a non-negative code to the nearest whole one, which the
    // interval and origin then scale to an X value.
    r->trackedX = static_cast<float>(std::trunc(code + 0.5) * s->GetSampleInterval(kContextWindow1) +
                                     s->GetSampleOrigin(kContextWindow1));
    const cWindowSig* ws = s->GetWindowSig(window);
    const sScreenRect box = N().GridBox(window == 1 ? 1 : 0);
    if (ws != nullptr && ws->X().attribute.timePerPixel != 0.0)
      column = static_cast<int32_t>(std::clamp(
          box.cx + (r->trackedX - s->GetHorizontalStart(window)) / ws->X().attribute.timePerPixel,
          -1.0e6, 1.0e6));
    row = TrackWaveformLevel(r, window);
  } else {
    r->xStatus = r->yStatus = kMarkerStatusNoData;
  }
  if (ShownIn(r->source, window)) {
    N().TrackTimeMarker(window, r->which, column, r->source, window, row);
    N().TrackLevelMarker(window, r->which, row, r->source, window, column);
  }
  if (!force && WithinPostInterval(N().Now(), r->stamp)) return kHookRan;
  // The X readout shows the tracked X value, not the record's time, which is a percentage here.
  Post(r, r->source, kCursorTypeX, r->xStatus, kReadoutCursorXA + r->which, r->trackedX);
  const sMarkerTrack* p = r->partner;
  if (p != nullptr && (r->which == 1 || p->source != r->source)) {
    if (IsVersus(r->source) && IsVersus(p->source)) {
      const double d = r->which == 0 ? double{p->trackedX} - r->trackedX
                                     : double{r->trackedX} - p->trackedX;
      const int32_t status = (r->xStatus > 3 || p->xStatus > 3)   ? kMarkerStatusInvalid
                             : (r->xStatus == 1 || p->xStatus == 1) ? 1
                                                                     : kMarkerStatusValid;
      Post(r, p->source, kCursorTypeDX, status, kReadoutCursorDX,
           status == kMarkerStatusInvalid ? 0.0 : d);
    } else {
      PostInvalid(r, p->source, kCursorTypeDX, kReadoutCursorDX);
    }
    PostInvalid(r, p->source, kCursorTypeInverseDX, kReadoutCursorInverseDX);
  }
  // Forced because the interval was already checked above; the call also renews the stamp.
  return PostYMarkerReadouts(r, 1);
}

int32_t RunMarkerHooks(int32_t signal, int32_t window, int32_t newData) {
  const cScopeSignal* s = MarkerTracksSignalOf(signal);
  if (s == nullptr) return 0;
  using tHook = int32_t (*)(sMarkerTrack*, int32_t);
  const sDataFormat* f = s->GetDataFormat(kContextCurrent);
  const int32_t format = f != nullptr ? f->sizeClass : kSampleFormat16;
  const int32_t kind = MarkerHookKind(s->GetKind(kContextCurrent));
  // The hooks take no window argument and read it from the shared state, so it is set before the
  // first of them runs.
  T().window = window == 1 ? 1 : 0;
  int32_t result = 0;
  // A hook may detach records: walk a copy.
  const std::vector<sMarkerTrack*> records = T().lists[signal];
  for (sMarkerTrack* r : records) {
    tHook hook = IterSlot<tHook>(FormatKindSlot(kSlotMarkerHook, format, kind));
    if (hook == nullptr) continue;
    // newData reaches the hook as its force argument, so a pass with new data posts regardless of
    // the interval.
    const int32_t answer = hook(r, newData);
    // The last answer of 2 or 5 is returned; other answers are ignored, and 0 means no hook gave
    // either.
    if (answer == 2 || answer == 5) result = answer;
  }
  return result;
}
