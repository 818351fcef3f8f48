/*
 * Finds a signal's threshold crossings and keeps them where measurements can look them up: two
 * static tables, one per slope, for edges placed on request, and an edge list holding the
 * successive edges of the record. FindEdges is the entry for a measurement pass. It clears the
 * tables, finds the first edge, whose slope fixes the numbering, builds or forgets the list, and
 * then places the time-keyed, reference and numbered edges. GetEdgeEntry, GetListEdge and
 * FindEdgeByTime read these results, so the pass has to run before them. Their pointers lead into
 * the shared storage, which the next pass overwrites.
 */
#include "measure/edge_lists.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/contract.h"
#include "core/pool_list.h"
#include "core/system_action.h"
#include "measure/db_edges.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/measurement_settings.h"
#include "measure/top_base.h"
#include "signals/data_desc.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kEdgeListsDatabaseKind = 7;
// The last slot of a group never holds an edge. It is kept for the terminator, an entry with
// number 0, so an append can write the end mark behind itself without checking the bounds again.
constexpr int32_t kLastTableIndex = kEdgeTableEntries - 1;
constexpr int32_t kDigitalBitMask = 1;
constexpr int32_t kResultKindNextNearCentre = 3;
constexpr int32_t kReferenceCentre = 1;
constexpr int32_t kReferenceRight = 2;
constexpr double kCentrePixels = 2.0;

// Indexed by group, then by entry. A group ends at its first entry with number 0, and whatever
// lies behind that entry is left over from earlier passes and must not be read.
sEdgeEntry g_risingTable[kEdgeTableGroups][kEdgeTableEntries];
sEdgeEntry g_fallingTable[kEdgeTableGroups][kEdgeTableEntries];

// The shared list is owned here and made on first demand. The active list is only borrowed:
// whoever sets it has to keep it alive until another list, or null, is set.
std::unique_ptr<sEdgeList> g_sharedList;
sEdgeList* g_activeList = nullptr;

int32_t ContextOf(int32_t source) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  return s ? s->GetCurrentContext() : 0;
}

cContract<cEdgeFindingNeighbours> g_neighbourContract;
// Set when BuildEdgeList shows the busy sign and cleared by FindEdges once the search is over, so
// the many early returns in between need not hide it.
bool g_busyShown = false;

cScopeSignal* EdgeListsSignalOf(int32_t source) {
  return g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
}

bool IsDigital(const cScopeSignal* s) {
  const int32_t kind = s->GetKind(kContextCurrent);
  return kind == 2 || kind == 3;
}

// Whatever is not rising gives rising, including none and both, so callers sort those out first.
// Slopes are compared with and assigned from the iterators' directions without conversion, so the
// kSlope and kEdgeDir constants have to keep equal values.
int32_t EdgeListsOtherSlope(int32_t slope) {
  return slope == kSlopeRising ? kSlopeFalling : kSlopeRising;
}

// The record's last index (the descriptor's when the caller holds the data).
int32_t LastIndexOf(const cScopeSignal* s, const sSignalDataDesc* desc) {
  // An empty descriptor gives -1. BuildEdgeList tests for that, and FindFirstEdge turns it down
  // because position 0 already lies beyond it.
  if (desc != nullptr) return desc->count - 1;
  return s->GetLastIndex(kContextCurrent);
}

// The whole record fetched once, so that a search over many edges does not fetch per edge.
class cWholeRecord : public cMeasIter<short> {
 public:
  cWholeRecord(cScopeSignal* s, int32_t last)
      : cMeasIter<short>(s, nullptr, 0, last + 1, kMeasFetchEveryPoint, -1, 1, 1) {}
  ~cWholeRecord() override = default;
  // Null when nothing was fetched; the searches are then run without a descriptor, as if no whole
  // record had been asked for.
  const sSignalDataDesc* Data() const { return WalkCount() > 0 ? Descriptor() : nullptr; }
};

// The list the lookups read, without making the shared one.
sEdgeList* PeekActiveList() { return g_activeList ? g_activeList : g_sharedList.get(); }

// Unlike ForgetActiveList this names the source, so a later BuildEdgeList without rebuild accepts
// the empty list as the result for that source instead of searching again.
void EmptyActiveList(int32_t source) {
  if (sEdgeList* list = PeekActiveList()) {
    list->risingCount = list->fallingCount = 0;
    list->source = source;
  }
}

// Empties the list without naming a source: it holds no record's full list.
void ForgetActiveList() {
  if (sEdgeList* list = PeekActiveList()) {
    list->risingCount = list->fallingCount = 0;
    // No source matches -1 in the test at the start of BuildEdgeList, which forces the next full
    // search to run.
    list->source = -1;
  }
}

// The entry numbered `number` in a group, or null.
sEdgeEntry* FindInGroup(sEdgeEntry (*table)[kEdgeTableEntries], int32_t group, uint32_t number,
                        int32_t* index) {
  // A null table is expected here: EdgeTable returns one for slopes other than rising and falling,
  // and callers pass it on unchecked.
  if (table == nullptr || group < 0 || group >= kEdgeTableGroups) return nullptr;
  // With several entries of the same number the first one wins, so the time-keyed copies, which
  // stand behind their originals, never hide them. The index is written only on a hit.
  for (int32_t i = 0; i < kLastTableIndex && table[group][i].number != 0; ++i) {
    if (table[group][i].number == number) {
      if (index) *index = i;
      return &table[group][i];
    }
  }
  return nullptr;
}

// With the reference at the window centre, of two consecutive reference edges the later one when
// it is nearer the centre by more than two pixel widths.
bool TakeNextNearCentre(int32_t source, const sEdgeEntry& e, const sEdgeEntry& next) {
  const cScopeSignal* s = EdgeListsSignalOf(source);
  const cWindowSig* ws = s ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
  // Written as a negated comparison so that a NaN pixel width is refused as well as zero and
  // negative ones.
  if (ws == nullptr || !(ws->X().attribute.timePerPixel > 0.0)) return false;
  const double centre =
      s->GetHorizontalStart(kContextCurrent) + s->GetHorizontalSpan(kContextCurrent) / 2.0;
  // Both distances are signed and assume that the centre lies between the two edges. With a pixel
  // width of 1 and the centre at 100, edges at 90 and 105 give 10 and 5, a gain of 5, and the
  // later one is taken. Edges at 96 and 103 give 4 and 3, and a gain of 1 is not enough.
  const double d1 = centre - s->IndexToX(e.crossings.middlePos, kContextCurrent);
  const double d2 = s->IndexToX(next.crossings.middlePos, kContextCurrent) - centre;
  return d1 > d2 && d1 - d2 > kCentrePixels * ws->X().attribute.timePerPixel;
}

// Runs the one-direction iterator that fits the source over the samples from the position to
// lastIndex, both included. The position is input and output: on success it moves to where the
// iterator stopped, so repeated calls walk forward through the record. When no edge is found,
// position and record both stay as they were, which lets FillEdgeEntry try a second search from
// the same place.
template <class tRise, class tFall, class tDigitalRise, class tDigitalFall>
int32_t FindNextEdge(bool rising, sEdgeCrossings* record, int32_t source, bool force,
                     int32_t skipCount, int32_t lastIndex, int32_t* position,
                     const sSignalDataDesc* desc) {
  cScopeSignal* s = EdgeListsSignalOf(source);
  if (s == nullptr || position == nullptr || *position < 0 || *position > lastIndex)
    return kEdgeNotFound;
  const int32_t count = lastIndex - *position + 1;
  // The iterators live on the stack in separate branches, and taking the base class by reference
  // lets them share the step that reads out the result.
  auto run = [&](cEdgeIter16& it) {
    if (!it.Run()) return kEdgeNotFound;
    *position = it.pos;
    // The record was also handed to the iterator as its seed, so it must not be overwritten before
    // the run is over.
    if (record != nullptr) *record = it.edge;
    return it.status;
  };
  if (IsDigital(s)) {
    if (rising) {
      tDigitalRise it(s, desc, *position, count, record, kDigitalBitMask);
      return run(it);
    }
    tDigitalFall it(s, desc, *position, count, record, kDigitalBitMask);
    return run(it);
  }
  if (rising) {
    tRise it(s, desc, *position, count, force, skipCount, 1, record);
    return run(it);
  }
  tFall it(s, desc, *position, count, force, skipCount, 1, record);
  return run(it);
}

int32_t FindNext(int32_t slope, sEdgeCrossings* record, int32_t source, bool force,
                 int32_t skipCount, int32_t lastIndex, int32_t* position,
                 const sSignalDataDesc* desc) {
  return slope == kSlopeRising
             ? FindNextRisingEdge(record, source, force, skipCount, lastIndex, position, desc)
             : FindNextFallingEdge(record, source, force, skipCount, lastIndex, position, desc);
}

// Places the numbered requests of the source: each both-direction number converted by the first
// slope, the edge of a both-direction request with its partner of the other slope.
void PlaceNumberedRequests(int32_t source, int32_t lastIndex, const sSignalDataDesc* desc,
                           int32_t* counts) {
  sEdgeRequestView requests[kPlacedEdgeCapacity];
  // The count comes from a replaceable implementation; the clamp keeps the loop inside the array
  // whatever it returns.
  const int32_t n =
      std::clamp(EdgeFindingNeighbours().NumberedRequests(source, requests, kPlacedEdgeCapacity), 0,
                 kPlacedEdgeCapacity);
  const int32_t first = g_MeasPassState.firstEdgeSlope;
  for (int32_t i = 0; i < n; ++i) {
    const sEdgeRequestView& r = requests[i];
    if (r.number == 0) continue;
    int32_t slope = r.slope;
    uint32_t index = r.number;
    if (slope == kSlopeBoth) BothToSlopeIndex(r.number, first, &slope, &index);
    // Also drops requests whose conversion gave no slope, as happens while the first slope is
    // unknown.
    if (slope != kSlopeRising && slope != kSlopeFalling) continue;
    // A both-direction request also places the edge with the same index on the other slope. If the
    // first edge rises, number 3 becomes rising 2 with falling 2 as its partner, and number 4
    // becomes falling 2 with rising 2.
    const int32_t slopes[2] = {slope, EdgeListsOtherSlope(slope)};
    for (int32_t k = 0; k < (r.slope == kSlopeBoth ? 2 : 1); ++k) {
      const int32_t sl = slopes[k];
      int32_t* count = sl == kSlopeRising ? &counts[0] : &counts[1];
      // Requests often overlap, since two neighbouring both-direction numbers can resolve to the
      // same pair. An edge already in the table is therefore skipped, and so is one for which no
      // slot is left.
      if (index == 0 || index > static_cast<uint32_t>(kEdgeListCapacity) ||
          FindInGroup(EdgeTable(sl), 0, index, nullptr) != nullptr || *count >= kLastTableIndex)
        continue;
      // This is the slot of the current terminator. The search writes straight into its crossings,
      // which stay invisible to lookups until the number is set; after a failed search the number
      // goes back to 0 and the slot ends the group again.
      sEdgeEntry& e = EdgeTable(sl)[0][*count];
      int32_t position = 0;
      const int32_t status = FindNext(sl, &e.crossings, source, false,
                                      static_cast<int32_t>(index) - 1, lastIndex, &position, desc);
      if (status == kEdgeNotFound) {
        e.number = 0;
        continue;
      }
      e.number = index;
      e.timeKey = kNoTimeKey;
      e.slope = sl;
      e.status = status;
      // The positions are whole samples at this point. A mask left from an earlier use of the slot
      // would make them look interpolated.
      e.crossings.refinedMask = 0;
      ++*count;
      EdgeTable(sl)[0][*count].number = 0;
    }
  }
}

// The nearest edge of a slope where the forward search found none: analog sources over the rest
// of the range from its middle, digital ones over the whole record from the position. Fills the
// crossings, moves the position past the edge and returns the iterator's status (4: none).
int32_t NearestOfSlope(int32_t source, int32_t slope, int32_t lastIndex, int32_t* position,
                       const sSignalDataDesc* desc, sEdgeEntry* e) {
  cScopeSignal* s = EdgeListsSignalOf(source);
  if (s == nullptr || *position < 0 || *position > lastIndex) return kEdgeNotFound;
  auto take = [&](cNearestEdgeIter16& it) {
    // The edge must also have the wanted slope, or the entry would be filed in the wrong table.
    if (!it.Run() || it.direction != slope) return kEdgeNotFound;
    e->crossings.lowerPos = it.LowerCrossing();
    e->crossings.middlePos = it.MiddleCrossing();
    e->crossings.upperPos = it.UpperCrossing();
    *position = it.endPos;
    return it.status;
  };
  if (IsDigital(s)) {
    cDigitalNearestEdgeIter16 it(s, desc, 0, *position, LastIndexOf(s, desc), slope,
                                 kDigitalBitMask);
    return take(it);
  }
  // The window is what remains of the range, and the search spreads from its middle: position 100
  // with a last index of 300 starts at sample 200.
  cAnalogNearestEdgeIter16 it(s, desc, *position, (lastIndex + *position) / 2, lastIndex, slope);
  return take(it);
}

// A nearest-edge search of the source's kind over its record.
std::unique_ptr<cNearestEdgeIter16> MakeNearest(cScopeSignal* s, int32_t center, int32_t last,
                                                int32_t wanted) {
  if (IsDigital(s))
    return std::make_unique<cDigitalNearestEdgeIter16>(s, nullptr, 0, center, last, wanted,
                                                       kDigitalBitMask);
  return std::make_unique<cAnalogNearestEdgeIter16>(s, nullptr, 0, center, last, wanted);
}

// Up to n edges from the iterator's current one on (any direction), with their spans, slopes and
// statuses; returns how many.
struct sCollected {
  int32_t first = 0, last = 0, slope = 0, status = 0;
};
// Walks the iterator forward, so afterwards it stands on the last edge collected and not where the
// caller had it. Needs n of at least 1 and room for n entries, because the first edge is stored
// before the count is tested. Successive edges alternate in slope, so entries 0 and 2 have the
// starting slope and entries 1 and 3 the other.
int32_t CollectEdges(cNearestEdgeIter16& it, int32_t n, sCollected* out) {
  int32_t k = 0;
  if (it.direction == kEdgeDirNone) return 0;
  for (;;) {
    out[k] = {it.pos, it.endPos, it.direction, it.status};
    if (++k >= n || !it.NextEdge(kEdgeDirEither, 1)) break;
  }
  return k;
}

// Appends a collected edge under `number` over its own span.
bool AppendCollected(int32_t source, uint32_t number, const sCollected& c, int32_t* counts,
                     int32_t last) {
  // The collected span only tells where the edge lies; FillEdgeEntry searches it again to get the
  // crossings. It moves its position argument, hence the local copy. The span ends one sample
  // after the edge, which can be past the record, so the end is limited to the last index.
  int32_t from = c.first;
  return FillEdgeEntry(source, number, c.slope, 0, std::min(c.last, last), &counts[0], &counts[1],
                       &from, c.status, nullptr);
}

int32_t IndexAt(const cScopeSignal* s, double time, int32_t last) {
  // Clamping happens while the value is still a double, because converting an out-of-range double
  // to an integer is undefined. With a last index of 999, 1200.7 gives 999 and 12.9 gives 12. The
  // last index must not be negative.
  const double at = s->XToIndex(time, kContextCurrent);
  if (!std::isfinite(at)) return 0;
  return static_cast<int32_t>(std::clamp(at, 0.0, static_cast<double>(last)));
}

// The edges of the time-keyed requests, under private numbers from kTimeKeyedEdgeBase; a copy of
// each request's own edge carries its key time so that FindEdgeByTime finds it.
void PlaceTimeRequests(int32_t source, cScopeSignal* s, int32_t last, int32_t* counts) {
  sEdgeTimeRequestView requests[kTimeRequestCapacity];
  const int32_t n =
      std::clamp(EdgeFindingNeighbours().TimeRequests(source, requests, kTimeRequestCapacity), 0,
                 kTimeRequestCapacity);
  const int32_t firstSlope = g_MeasPassState.firstEdgeSlope;
  // A request follows its edge only while bit 0 of the horizontal or vertical change bits is set.
  const bool follow =
      ((s->GetHorizontalChangeBits(kContextCurrent) | s->GetVerticalChangeBits(kContextCurrent)) &
       1u) != 0;
  uint32_t f = kTimeKeyedEdgeBase;
  for (int32_t r = 0; r < n; ++r) {
    const sEdgeTimeRequestView& q = requests[r];
    if (q.slope != kSlopeRising && q.slope != kSlopeFalling) continue;
    const int32_t index = IndexAt(s, q.currentTime, last);
    // The direction is the request's own, so the first edge collected has its slope and the
    // following ones alternate from there.
    auto it = MakeNearest(s, index, last, q.slope);
    sCollected found[4];
    const int32_t got = it->Run() ? CollectEdges(*it, 4, found) : 0;
    // Numbers keep the rule of the whole record: an edge of the first slope comes before the other
    // slope's edge of the same number. Take f as 100. A request of the first slope gets 101 for
    // its own edge, then 101, 102 and 102. A request of the other slope gets 100 for its own, then
    // 101, 101 and 102. In both cases 100 remains free on the opposite slope for the edge before.
    const uint32_t n0 = q.slope == firstSlope ? f + 1 : f;
    const uint32_t numbers[4] = {n0, f + 1, n0 + 1, f + 2};
    int32_t placedOwn = 0;
    for (int32_t k = 0; k < got; ++k) {
      if (!AppendCollected(source, numbers[k], found[k], counts, last)) break;
      // Even entries have the request's slope. The copies of entries 0 and 2 share one key time,
      // and since FindEdgeByTime stops at the first match, it returns the nearest edge.
      if (k % 2 != 0) continue;
      // The copy keyed by the request's time.
      int32_t* count = found[k].slope == kSlopeRising ? &counts[0] : &counts[1];
      auto table = EdgeTable(found[k].slope);
      if (*count >= kLastTableIndex) continue;
      // FillEdgeEntry has just advanced the count, so the slot before it is the edge appended in
      // this round. Only the key changes; the number stays the same.
      table[0][*count] = table[0][*count - 1];
      table[0][*count].timeKey = q.keyTime;
      ++*count;
      table[0][*count].number = 0;
      // Only the first own edge may move the request, or the later one would drag it along by a
      // whole cycle. The span test also holds the request still when the window has become wider
      // than the one it was made for.
      if (placedOwn++ == 0 && follow && s->GetHorizontalSpan(kContextCurrent) <= q.span)
        EdgeFindingNeighbours().MoveTimeRequest(
            source, r, s->IndexToX(table[0][*count - 1].crossings.middlePos, kContextCurrent));
    }
    // The edge before the request position.
    auto back = MakeNearest(s, index, last, q.slope);
    if (back->Run() && back->PrevEdge()) {
      const sCollected c{back->pos, back->endPos, back->direction, 0};
      int32_t from = c.first;
      FillEdgeEntry(source, f, c.slope, 0, std::min(c.last, last), &counts[0], &counts[1], &from, 0,
                    nullptr);
    }
    // Starts the next request above the numbers used here. With f at 100 and four edges the
    // highest number is 102, and the next f is 104 for a request of the first slope and 103 for
    // the other.
    f = n0 + (got > 2 ? 3 : 2);
  }
}

// The reference edge at the window's left edge, centre or right edge and the edges around it,
// numbered per slope from kFirstRelativeEdgeNumber.
void PlaceReferenceEdges(int32_t source, cScopeSignal* s, int32_t last, int32_t* counts) {
  if (!EdgeFindingNeighbours().ReferenceInUse(source)) return;
  // A position code other than centre or right means the left edge of the window.
  const double fraction = g_EdgeReferencePosition == kReferenceCentre  ? 0.5
                          : g_EdgeReferencePosition == kReferenceRight ? 1.0
                                                                       : 0.0;
  const double refTime =
      s->GetHorizontalStart(kContextCurrent) + fraction * s->GetHorizontalSpan(kContextCurrent);
  const int32_t index = IndexAt(s, refTime, last);
  auto it = MakeNearest(s, index, last, kEdgeDirEither);
  if (!it->Run()) return;
  // Steps forward only to learn whether a later edge exists, then returns to the nearest one. When
  // there is none, it goes back up to two edges, so that the edges collected from the reference
  // lie within the record. With edges A to E, nearest C stays C, and nearest E becomes C.
  if (g_EdgeReferencePosition == kReferenceCentre) {
    if (it->NextEdge(kEdgeDirEither, 1))
      it->PrevEdge();
    else if (it->PrevEdge())
      it->PrevEdge();
  } else if (g_EdgeReferencePosition == kReferenceRight) {
    // At the right edge the reference lies up to two edges before the nearest one, so that the
    // three edges collected below lead up to the window's end.
    if (it->PrevEdge()) it->PrevEdge();
  }
  if (it->direction == kEdgeDirNone) return;
  const double edgeTime = s->IndexToX(it->MiddleCrossing(), kContextCurrent);
  EdgeFindingNeighbours().SetReference(source, edgeTime, it->direction);
  const int32_t refSlope = it->direction;
  // GetEdgeEntry counts both-direction numbers from this slope when it is asked for edges relative
  // to the reference.
  g_MeasPassState.refEdgeSlope = refSlope;

  // Searches anew from the middle crossing of the chosen edge, with its slope, so that collecting
  // begins on the reference edge itself.
  auto walk = MakeNearest(s, IndexAt(s, edgeTime, last), last, refSlope);
  sCollected found[3];
  const int32_t got = walk->Run() ? CollectEdges(*walk, 3, found) : 0;
  uint32_t number = kFirstRelativeEdgeNumber;
  for (int32_t k = 0; k < got; ++k) {
    AppendCollected(source, number, found[k], counts, last);
    // The number rises after each edge of the opposite slope. The reference edge and the one after
    // it share the base number on their two tables, and the third gets base + 1. GetEdgeEntry
    // expects this: relative numbers 1, 2 and 3 resolve to base, base and base + 1.
    if (found[k].slope != refSlope) ++number;
  }
}

}  // namespace

sEdgeEntry (*EdgeTable(int32_t slope))[kEdgeTableEntries] {
  if (slope == kSlopeRising) return g_risingTable;
  if (slope == kSlopeFalling) return g_fallingTable;
  return nullptr;
}

// Ending each group at its first entry is enough, since every reader stops there. The old contents
// stay behind it, which is why each append has to write a new terminator.
void ClearEdgeTables() {
  for (int32_t g = 0; g < kEdgeTableGroups; ++g) {
    g_risingTable[g][0].number = 0;
    g_fallingTable[g][0].number = 0;
  }
}

// Gives null instead of throwing when memory runs out; BuildEdgeList tests for it, and
// ActiveEdgeList tries again on its next call.
std::unique_ptr<sEdgeList> MakeEdgeList() {
  return std::unique_ptr<sEdgeList>(new (std::nothrow) sEdgeList());
}

sEdgeList* ActiveEdgeList() {
  if (g_activeList != nullptr) return g_activeList;
  if (g_sharedList == nullptr) g_sharedList = MakeEdgeList();
  return g_sharedList.get();
}

void SetActiveEdgeList(sEdgeList* list) { g_activeList = list; }

cEdgeFindingNeighbours& EdgeFindingNeighbours() { return g_neighbourContract.Get(); }
void InstallEdgeFindingNeighbours(std::unique_ptr<cEdgeFindingNeighbours> impl) {
  g_neighbourContract.Install(std::move(impl));
}

// Numbers of 0 or less are dropped before the cast, since -1 would otherwise become a huge
// unsigned number. Requests beyond the capacity are left out.
int32_t cEdgeFindingNeighbours::NumberedRequests(int32_t source, sEdgeRequestView* out,
                                                 int32_t capacity) {
  const cPoolList* list = EdgeRequests(source, ContextOf(source));
  int32_t n = 0;
  for (const void* p = list ? list->First() : nullptr; p != nullptr && n < capacity;
       p = list->Next(p)) {
    const auto* r = static_cast<const sEdgeRequest*>(p);
    if (r->edgeNumber <= 0) continue;
    out[n++] = {static_cast<uint32_t>(r->edgeNumber), r->direction};
  }
  return n;
}

bool cEdgeFindingNeighbours::NeedsFullRecord(int32_t source) {
  return AllEdgesRequestCount(source, ContextOf(source)) > 0;
}

bool cEdgeFindingNeighbours::ReferenceInUse(int32_t source) {
  return EdgeReference(source, ContextOf(source)).uses >= 1;
}

void cEdgeFindingNeighbours::SetReference(int32_t source, double time, int32_t slope) {
  SetEdgeReference(source, ContextOf(source), time, slope);
}

// Copies the records in list order without skipping one, because MoveTimeRequest finds its record
// by counting to the same index.
int32_t cEdgeFindingNeighbours::TimeRequests(int32_t source, sEdgeTimeRequestView* out,
                                             int32_t capacity) {
  const cPoolList* list = EdgeTimeRequests(source, ContextOf(source));
  int32_t n = 0;
  for (const void* p = list ? list->First() : nullptr; p != nullptr && n < capacity;
       p = list->Next(p)) {
    const auto* r = static_cast<const sEdgeTimeRequest*>(p);
    out[n++] = {r->time, r->time2, r->span, r->direction};
  }
  return n;
}

void cEdgeFindingNeighbours::MoveTimeRequest(int32_t source, int32_t index, double time) {
  const cPoolList* list = EdgeTimeRequests(source, ContextOf(source));
  void* p = list ? list->First() : nullptr;
  for (int32_t i = 0; p != nullptr && i < index; ++i) p = list->Next(p);
  // The changed time comes back as the current time of the next TimeRequests call, while the key
  // time stays, so lookups by key still work after the request has moved.
  if (p != nullptr) static_cast<sEdgeTimeRequest*>(p)->time2 = time;
}

void cEdgeFindingNeighbours::SearchBegin(int32_t) { PostSystemAction(kEdgeSearchPromptAction); }

// Edges alternate, so odd numbers belong to the first slope and even ones to the other. With a
// rising first edge, 5 becomes rising 3 and 4 becomes falling 2. An unknown first slope gives none
// for either. Number 0 would give index 0, which is not a valid edge number, so callers refuse it.
void BothToSlopeIndex(uint32_t number, int32_t firstSlope, int32_t* slope, uint32_t* index) {
  if (number % 2 == 1) {
    *slope = firstSlope;
    *index = number / 2 + 1;
  } else {
    *slope = firstSlope == kSlopeNone ? kSlopeNone : EdgeListsOtherSlope(firstSlope);
    *index = number / 2;
  }
}

// ---- searches ----

bool FindFirstEdge(int32_t source, int32_t lastIndex, int32_t* position, int32_t* slopeOut,
                   const sSignalDataDesc* desc) {
  cScopeSignal* s = EdgeListsSignalOf(source);
  if (s == nullptr || position == nullptr || *position < 0 || *position > lastIndex) return false;
  const int32_t count = lastIndex - *position + 1;
  auto take = [&](cEdgeIter16& it) {
    // Position and slope are written only on success, so a caller may go on using its starting
    // values after a failure.
    if (!it.Run() || it.direction == kEdgeDirNone) return false;
    *position = it.pos;
    *slopeOut = it.direction;
    return true;
  };
  if (IsDigital(s)) {
    cDigitalFirstEdgeIter16 it(s, desc, *position, count, kDigitalBitMask);
    return take(it);
  }
  cAnalogFirstEdgeIter16 it(s, desc, *position, count, kMeasFetchPairs);
  return take(it);
}

int32_t FindNextRisingEdge(sEdgeCrossings* record, int32_t source, bool force, int32_t skipCount,
                           int32_t lastIndex, int32_t* position, const sSignalDataDesc* desc) {
  return FindNextEdge<cAnalogRiseEdgeIter16, cAnalogFallEdgeIter16, cDigitalRiseEdgeIter16,
                      cDigitalFallEdgeIter16>(true, record, source, force, skipCount, lastIndex,
                                              position, desc);
}

int32_t FindNextFallingEdge(sEdgeCrossings* record, int32_t source, bool force, int32_t skipCount,
                            int32_t lastIndex, int32_t* position, const sSignalDataDesc* desc) {
  return FindNextEdge<cAnalogRiseEdgeIter16, cAnalogFallEdgeIter16, cDigitalRiseEdgeIter16,
                      cDigitalFallEdgeIter16>(false, record, source, force, skipCount, lastIndex,
                                              position, desc);
}

// ---- tables ----

bool FillEdgeEntry(int32_t source, uint32_t number, int32_t slope, int32_t group, int32_t lastIndex,
                   int32_t* risingCount, int32_t* fallingCount, int32_t* position,
                   int32_t statusOverride, const sSignalDataDesc* desc) {
  auto table = EdgeTable(slope);
  int32_t* count = slope == kSlopeRising ? risingCount : fallingCount;
  if (table == nullptr || count == nullptr || group < 0 || group >= kEdgeTableGroups ||
      position == nullptr)
    return false;
  if (*count < 0 || *count >= kLastTableIndex) {  // full: the group stays ended
    table[group][kLastTableIndex].number = 0;
    return false;
  }
  sEdgeEntry& e = table[group][*count];
  int32_t status = FindNext(slope, &e.crossings, source, false, 0, lastIndex, position, desc);
  // The forward search wants a complete transition inside the range; the nearest-edge search gets
  // a second chance from the unchanged position.
  if (status == kEdgeNotFound)
    status = NearestOfSlope(source, slope, lastIndex, position, desc, &e);
  if (status == kEdgeNotFound) {
    e.number = 0;
    *position = lastIndex + 1;
    return false;
  }
  // An override of 0 means none, so the status of the search stands.
  if (statusOverride != 0) status = statusOverride;
  e.number = number;
  e.timeKey = kNoTimeKey;
  e.slope = slope;
  e.status = status;
  e.crossings.refinedMask = 0;
  ++*count;
  table[group][*count].number = 0;
  return true;
}

// Looks in the placed edges first and then, unless the number is relative to the reference, in the
// full list. The group and slope outputs may be null, the status output may not. Callers have to
// test the returned pointer: the not-found status comes only with the early returns, while a
// number that is simply absent gives null with status 0.
sEdgeCrossings* GetEdgeEntry(uint32_t number, int32_t slope, int32_t* group, int32_t* slopeOut,
                             int32_t* statusOut, bool fromReference, int32_t resultKind,
                             int32_t source) {
  *statusOut = kEdgeNotFound;
  const sMeasPassState& p = g_MeasPassState;
  if (number == 0 || p.firstEdgeSlope == kSlopeNone) return nullptr;
  // A group other than 1 is read as group 0.
  const int32_t g = group != nullptr && *group == 1 ? 1 : 0;
  uint32_t index = number;
  if (fromReference) {
    if (p.refEdgeSlope == kSlopeNone) return nullptr;
    if (slope == kSlopeBoth) BothToSlopeIndex(number, p.refEdgeSlope, &slope, &index);
    if (slopeOut) *slopeOut = slope;
    auto table = EdgeTable(slope);
    int32_t at = 0;
    // Relative edges live in the same table as the others, kept apart by their high base number:
    // index 1 is the base number itself.
    sEdgeEntry* e = FindInGroup(table, g, kFirstRelativeEdgeNumber + (index - 1), &at);
    if (e != nullptr) {
      // FindInGroup returns indexes below the terminator slot, so this neighbour is still inside
      // the array. It counts only when it is a real entry and carries the following number.
      const sEdgeEntry& next = table[g][at + 1];
      if (resultKind == kResultKindNextNearCentre && at + 1 < kLastTableIndex && next.number != 0 &&
          next.number == e->number + 1 &&
          (g_EdgeReferencePosition == kReferenceRight ||
           (g_EdgeReferencePosition == kReferenceCentre && TakeNextNearCentre(source, *e, next))))
        e = &table[g][at + 1];
      if (group) *group = g;
      *statusOut = e->status;
      return &e->crossings;
    }
    *statusOut = 0;
    return nullptr;
  }
  if (slope == kSlopeBoth) BothToSlopeIndex(number, p.firstEdgeSlope, &slope, &index);
  if (slopeOut) *slopeOut = slope;
  if (sEdgeEntry* e = FindInGroup(EdgeTable(slope), g, index, nullptr)) {
    if (group) *group = g;
    *statusOut = e->status;
    return &e->crossings;
  }
  // The slope is already resolved here, so the list does not convert the number a second time.
  sEdgeCrossings* listed = GetListEdge(index, slope);
  if (listed != nullptr && group) *group = 0;
  *statusOut = 0;
  return listed;
}

sEdgeCrossings* GetListEdge(uint32_t number, int32_t slope) {
  sEdgeList* list = PeekActiveList();
  if (list == nullptr || number == 0) return nullptr;
  // Numbers count from 1 and the arrays from 0. The count is compared with the converted index, so
  // a slope with fewer edges than the other gives null instead of an old entry.
  uint32_t index = number;
  if (slope == kSlopeBoth) BothToSlopeIndex(number, g_MeasPassState.firstEdgeSlope, &slope, &index);
  if (slope == kSlopeRising && index <= static_cast<uint32_t>(list->risingCount))
    return &list->rising[index - 1];
  if (slope == kSlopeFalling && index <= static_cast<uint32_t>(list->fallingCount))
    return &list->falling[index - 1];
  return nullptr;
}

sEdgeEntry* FindEdgeByTime(int32_t kind, double time, int32_t* index, int32_t* slopeOut) {
  *slopeOut = kSlopeNone;
  // The no-key value is refused because ordinary entries carry it and the first of them would
  // match.
  if (kind < 1 || kind > 3 || time == kNoTimeKey) return nullptr;
  const int32_t slopes[2] = {kSlopeRising, kSlopeFalling};
  for (int32_t slope : slopes) {
    if ((kind == 2 && slope != kSlopeRising) || (kind == 3 && slope != kSlopeFalling)) continue;
    auto table = EdgeTable(slope);
    for (int32_t i = 0; i < kLastTableIndex && table[0][i].number != 0; ++i) {
      // Exact comparison of doubles works because the key is a plain copy of the request's time
      // and was never calculated.
      if (table[0][i].timeKey == time) {
        if (index) *index = i;
        *slopeOut = slope;
        return &table[0][i];
      }
    }
  }
  return nullptr;
}

bool EdgeOnScreen(int32_t source, int32_t slope, uint32_t number, int32_t slope2,
                  uint32_t number2) {
  const cScopeSignal* s = EdgeListsSignalOf(source);
  const cWindowSig* ws = s ? s->GetWindowSig(s->GetCurrentContext()) : nullptr;
  if (ws == nullptr) return false;
  const double first = ws->X().attribute.first, last = ws->X().attribute.last;
  auto inside = [&](int32_t sl, uint32_t n) {
    int32_t resolved = sl;
    uint32_t index = n;
    if (sl == kSlopeBoth) BothToSlopeIndex(n, g_MeasPassState.firstEdgeSlope, &resolved, &index);
    // Only the full list is asked, not the placed edges, so the answer is false while no list has
    // been built.
    const sEdgeCrossings* e = GetListEdge(index, resolved);
    if (e == nullptr) return false;
    // Start and end are meant in time: a rising edge begins at its lower crossing, a falling one
    // at its upper. Both have to lie within the window.
    const double start = resolved == kSlopeRising ? e->lowerPos : e->upperPos;
    const double end = resolved == kSlopeRising ? e->upperPos : e->lowerPos;
    return start >= first && end <= last;
  };
  return inside(slope, number) && (number2 == 0 || inside(slope2, number2));
}

// ---- measurement routines ----

int32_t BuildEdgeList(int32_t source, const sSignalDataDesc* desc, bool rebuild) {
  sEdgeList* list = ActiveEdgeList();
  cScopeSignal* s = EdgeListsSignalOf(source);
  if (list == nullptr || s == nullptr) return kMeasWaitingForPartner;
  // A list built for this source is reused until the caller asks for a rebuild.
  if (list->source == source && !rebuild) return kMeasWaitingForPartner;
  // Emptied and claimed before anything can fail, so an early return leaves an empty list for this
  // source and not the edges of another one.
  list->risingCount = list->fallingCount = 0;
  list->source = source;
  if (g_MeasPassState.thresholdStatus >= 4) return kMeasWaitingForPartner;
  const int32_t last = LastIndexOf(s, desc);
  if (last < 0) return kMeasWaitingForPartner;
  // Declared outside the branch so that the fetched data outlive the searches that read them
  // through the descriptor.
  std::unique_ptr<cWholeRecord> whole;
  if (desc == nullptr && !IsDigital(s)) {
    whole = std::make_unique<cWholeRecord>(s, last);
    desc = whole->Data();
  }
  bool busy = false;
  if (last > kEdgeBusyPoints) {
    EdgeFindingNeighbours().ShowBusy();
    g_busyShown = busy = true;
  }
  const bool prompt = last + 1 > kEdgePromptPoints;
  int32_t position = 0, firstSlope = kSlopeNone;
  if (!FindFirstEdge(source, last, &position, &firstSlope, desc)) return kMeasWaitingForPartner;
  if (prompt) EdgeFindingNeighbours().SearchBegin(source);
  // Each round looks for one edge of the first slope and then one of the other, starting where the
  // last search stopped. That interleaving is what BothToSlopeIndex relies on, and it lets the
  // first slope hold at most one edge more than the other.
  const int32_t kinds[2] = {firstSlope, EdgeListsOtherSlope(firstSlope)};
  for (int32_t counter = 1; counter < kEdgeListCapacity; ++counter) {
    if (counter > kBusyEdgePairs && !busy) {
      EdgeFindingNeighbours().ShowBusy();
      g_busyShown = busy = true;
    }
    // A true result stops the search. The edges found so far stay in the list, and SearchEnd still
    // runs because only the loop is left.
    if (prompt && source != kMeasNoSource &&
        EdgeFindingNeighbours().SearchProgress(
            source, static_cast<int32_t>(static_cast<double>(position) / last * 100.0)))
      break;
    bool ended = false;
    for (int32_t slope : kinds) {
      int32_t& count = slope == kSlopeRising ? list->risingCount : list->fallingCount;
      sEdgeCrossings* into = slope == kSlopeRising ? list->rising : list->falling;
      // The capacity test has to come first, as the search is given the address of the slot at
      // this count.
      if (count >= kEdgeListCapacity ||
          FindNext(slope, &into[count], source, true, 0, last, &position, desc) == kEdgeNotFound) {
        ended = true;
        break;
      }
      into[count].refinedMask = 0;
      ++count;
    }
    if (ended) break;
  }
  if (prompt) EdgeFindingNeighbours().SearchEnd();
  return kMeasWaitingForPartner;
}

int32_t FindEdgesIn(const sMeasKernelInstance& in, const sSignalDataDesc* desc, bool rebuild,
                    int32_t* status) {
  ClearEdgeTables();
  sMeasPassState& p = g_MeasPassState;
  // Reset before the first return, so that GetEdgeEntry finds nothing when the pass fails instead
  // of using the slopes of the previous one.
  p.firstEdgeSlope = kSlopeNone;
  p.refEdgeSlope = kSlopeNone;
  *status = kMeasWaitingForPartner;
  cScopeSignal* s = EdgeListsSignalOf(in.source);
  if (p.thresholdStatus < 4 && s != nullptr &&
      s->GetKind(kContextCurrent) == kEdgeListsDatabaseKind) {
    double value = 0.0;
    return FindEyeEdges(in, status, &value, 0);  // runs of hits across the threshold bands
  }
  if (p.thresholdStatus >= 4 || s == nullptr ||
      s->GetKind(kContextCurrent) == kEdgeListsDatabaseKind) {
    EmptyActiveList(in.source);
    return 0;
  }
  const int32_t last = LastIndexOf(s, desc);
  int32_t position = 0, slope = kSlopeNone;
  if (!FindFirstEdge(in.source, last, &position, &slope, desc)) {
    EmptyActiveList(in.source);
    return 0;
  }
  // Has to be set before the edges are placed, since the numbering of the time-keyed and numbered
  // requests is derived from it.
  p.firstEdgeSlope = slope;
  int32_t counts[2] = {0, 0};  // rising, falling
  const bool full = g_MeasAnalysisFlags.measureAllEdges != 0 ||
                    EdgeFindingNeighbours().NeedsFullRecord(in.source);
  if (full)
    *status = BuildEdgeList(in.source, desc, rebuild);
  else
    ForgetActiveList();  // not searched: the next full search builds it, new data or not
  // Time-keyed and reference edges go first and so get table slots before the numbered ones. After
  // a full search the numbered requests need no entries, because GetEdgeEntry falls back to the
  // list.
  PlaceTimeRequests(in.source, s, last, counts);
  PlaceReferenceEdges(in.source, s, last, counts);
  if (!full) PlaceNumberedRequests(in.source, last, desc, counts);
  return 0;
}

int32_t FindEdges(const sMeasKernelInstance& in, int32_t* status, double*, int32_t newDataFlags) {
  // The whole record when the compute wrapper fetched it for the call.
  const auto* owner = static_cast<const sMeasInstance*>(in.owner);
  const auto* desc = owner != nullptr && owner->params != nullptr
                         ? static_cast<const sSignalDataDesc*>(owner->params->dataDescriptor)
                         : nullptr;
  // New data force a rebuild of the list. Without them a list already built for this source is
  // kept.
  FindEdgesIn(in, desc, newDataFlags != 0, status);
  if (g_busyShown) {
    g_busyShown = false;
    EdgeFindingNeighbours().HideBusy();
  }
  return 0;
}

// Returns 1 when an edge was found, else 0. The early returns leave both outputs untouched; a
// failure after them gives no slope and the time that was passed in.
int32_t SnapTimeToNearestEdge(int32_t source, int32_t slope, double time, int32_t* slopeOut,
                              double* timeOut) {
  cScopeSignal* s = EdgeListsSignalOf(source);
  if (s == nullptr || g_MeasPassState.thresholdStatus >= 4 || !std::isfinite(time)) return 0;
  const int32_t last = s->GetLastIndex(kContextCurrent);
  int32_t position = 0, first = kSlopeNone;
  if (!FindFirstEdge(source, last, &position, &first, nullptr)) return 0;
  const double at = s->XToIndex(time, kContextCurrent);
  // Unlike IndexAt this allows one sample beyond either end. A centre outside the record makes the
  // search window empty, so a time outside it does not snap to the first or last edge. With a last
  // index of 999, index 1500 becomes 1000 and finds nothing.
  const auto center = static_cast<int32_t>(std::clamp(at, -1.0, static_cast<double>(last) + 1));
  *slopeOut = kSlopeNone;
  *timeOut = time;
  if (IsDigital(s)) {
    cDigitalNearestEdgeIter16 it(s, nullptr, 0, center, last, slope, kDigitalBitMask);
    if (!it.Run() || it.direction == kEdgeDirNone) return 0;
    *slopeOut = it.direction;
    *timeOut = s->IndexToX(it.MiddleCrossing(), kContextCurrent);
    return 1;
  }
  cAnalogNearestEdgeIter16 it(s, nullptr, 0, center, last, slope);
  if (!it.Run() || it.direction == kEdgeDirNone) return 0;
  *slopeOut = it.direction;
  // The first table slot serves as working space for getting the crossings, so an analog search
  // discards the edges placed by an earlier pass. The digital branch leaves the tables alone.
  ClearEdgeTables();
  int32_t counts[2] = {0, 0};
  int32_t from = it.pos;
  // If this second search fails, the time stays as the caller gave it, although the slope is set
  // and the result is 1.
  if (FillEdgeEntry(source, 1, it.direction, 0, std::min(it.endPos, last), &counts[0], &counts[1],
                    &from, it.status, nullptr))
    *timeOut = s->IndexToX(EdgeTable(it.direction)[0][0].crossings.middlePos, kContextCurrent);
  return 1;
}
