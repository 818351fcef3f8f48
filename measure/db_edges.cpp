/*
 * Finds the edges of a signal held as a database of rows and columns and enters them in the edge
 * tables. BuildEyeNodes turns the column profiles around the lower, middle and upper levels into
 * nodes sorted by position, with eye crossings added for eye types other than 0. NodesForSlope
 * orders them for each slope, and NextNodesEdge joins a start, a middle and an end node into an
 * edge through PlainEdge or EyeEdge. FindEyeEdges drives this for the first edges and then the
 * requested ones; walk positions only move forward, so requests must come in ascending order.
 */
#include "measure/db_edges.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "measure/crossing_times.h"
#include "measure/db_profiles.h"
#include "measure/edge_lists.h"
#include "measure/eye_measurements.h"
#include "measure/eye_state.h"
#include "measure/profile_routines.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

constexpr double kBandShare = 0.04;  // of the amplitude
constexpr double kMinBandRows = 3.0;
constexpr double kLobeFloor = 0.16666667;
constexpr int32_t kFound = 0;
constexpr int32_t kNotFound = 4;
constexpr int32_t kRequestCapacity = 64;

int32_t StartKind(int32_t slope) { return slope == kSlopeRising ? kLevelLower : kLevelUpper; }
int32_t EndKind(int32_t slope) { return slope == kSlopeRising ? kLevelUpper : kLevelLower; }

// Returns nodes.size() when there is none, also for a `from` at or past the end, so callers can
// test the result against the size alone.
size_t NextOf(const tEyeNodes& nodes, size_t from, int32_t kind) {
  for (size_t k = from; k < nodes.size(); ++k)
    if (nodes[k].kind == kind) return k;
  return nodes.size();
}

// The nodes come in time order but the result is sorted by level: a rising edge starts at its
// lower crossing, a falling one at its upper.
void Fill(const tEyeNodes& nodes, int32_t slope, size_t start, size_t middle, size_t end,
          sEdgeCrossings* out) {
  const double a = nodes[start].position, b = nodes[middle].position, c = nodes[end].position;
  out->lowerPos = slope == kSlopeRising ? a : c;
  out->middlePos = b;
  out->upperPos = slope == kSlopeRising ? c : a;
  out->refinedMask = 0;
}

// The plain walk of the edge from start node s.
int32_t PlainEdge(const tEyeNodes& nodes, int32_t slope, size_t s, sNodeWalk* walk,
                  sEdgeCrossings* out) {
  const size_t n = nodes.size();
  const int32_t endKind = EndKind(slope);
  for (;;) {
    size_t j = s + 1;
    // Before the middle: end nodes are passed over, any other node but a middle restarts.
    while (j < n && nodes[j].kind != kLevelMiddle) {
      if (nodes[j].kind != endKind) s = j;
      ++j;
    }
    if (j >= n) break;
    size_t m = j;
    bool restart = false;
    // After a middle, a further middle replaces it, so the last one before the end counts. A node
    // of any other kind but the end restarts the search from there: for a rising edge, lower,
    // middle, lower, middle, upper gives the edge of the last three.
    for (size_t k = m + 1; k < n; ++k) {
      if (nodes[k].kind == endKind) {
        Fill(nodes, slope, s, m, k, out);
        // The walk stops on the end node, not after it, because the upper node that ends a rising
        // edge is also the start of the falling edge that follows.
        walk->position = k;
        return kFound;
      }
      if (nodes[k].kind == kLevelMiddle) {
        m = k;
        continue;
      }
      s = k;
      restart = true;
      break;
    }
    if (!restart) break;
  }
  walk->position = n;
  return kNotFound;
}

// Where the eye walker looks for the eye crossing against the middle crossing.
struct sEyeSide {
  bool between = false;      // the crossing level lies between the lower and upper levels
  bool middleFirst = false;  // the middle lies on the start side of it
};
sEyeSide EyeSideOf(int32_t slope, double crossingRow) {
  const sMeasPassState& p = g_MeasPassState;
  const double c = crossingRow;
  // Both comparisons include equality, so with the middle level exactly on the crossing row the
  // middle is expected first for either slope.
  return {p.lowerLevel <= c && c <= p.upperLevel,
          slope == kSlopeRising ? p.middleLevel <= c : p.middleLevel >= c};
}

// The eye-crossing walk of the edge from start node s.
int32_t EyeEdge(const tEyeNodes& nodes, int32_t slope, size_t s, double crossingRow,
                sNodeWalk* walk, sEdgeCrossings* out) {
  const size_t n = nodes.size();
  const sEyeSide side = EyeSideOf(slope, crossingRow);
  const bool between = side.between, middleFirst = side.middleFirst;
  const int32_t startKind = StartKind(slope), endKind = EndKind(slope);
  // Moving to the end of the list means that this walk finds no further edges either.
  auto giveUp = [&] {
    walk->position = n;
    return kNotFound;
  };
  // Three orders are accepted: start, middle, eye, end when the middle lies on the start side of
  // the crossing; start, eye, middle, end when it lies beyond; and start, middle, end when the
  // crossing row is outside the lower and upper levels. A new start node before the middle, or
  // between middle and eye, restarts the search.
  for (;;) {
    size_t j = s + 1, middle = n, after = n;
    bool restart = false;
    for (; j < n; ++j) {
      const int32_t kind = nodes[j].kind;
      if (kind == kLevelMiddle && (middleFirst || !between)) {
        middle = j;
        if (between) {  // on to the eye crossing
          size_t k = j + 1;
          for (; k < n && nodes[k].kind != kLevelEye; ++k) {
            if (nodes[k].kind == startKind) {
              s = k;
              restart = true;
              break;
            }
          }
          if (restart) break;
          if (k >= n) return giveUp();
          after = k + 1;
        } else {
          after = j + 1;
        }
        break;
      }
      if (kind == kLevelEye && between) {  // the eye crossing first, then the middle
        // A second eye crossing before the middle means that the walk has run on into the next
        // crossing, so no edge is reported.
        size_t k = j + 1;
        for (; k < n && nodes[k].kind != kLevelMiddle; ++k)
          if (nodes[k].kind == kLevelEye) return giveUp();
        if (k >= n) return giveUp();
        middle = k;
        after = k + 1;
        break;
      }
      if (kind == startKind) {
        s = j;
        restart = true;
        break;
      }
    }
    if (restart) continue;
    if (middle >= n) return giveUp();
    // The eye crossing, where one is expected, has been consumed by now; another one before the
    // end node belongs to a later edge.
    for (size_t k = after; k < n; ++k) {
      if (nodes[k].kind == kLevelEye) return giveUp();
      if (nodes[k].kind == endKind) {
        Fill(nodes, slope, s, middle, k, out);
        walk->position = k;
        return kFound;
      }
    }
    return giveUp();
  }
}

}  // namespace

// False means that memory ran out. A source without a valid database returns true with an empty
// list, which the caller treats as no edges.
bool BuildEyeNodes(int32_t source, tEyeNodes* nodes) {
  try {
    nodes->clear();
    const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
    const sDatabaseView db = DatabaseViewOf(s);
    if (!db.Valid()) return true;
    const sMeasPassState& p = g_MeasPassState;
    const double inc = s->GetVerticalIncrement(kContextCurrent);
    // Height in rows of the band summed around each level: an amplitude of 0.4 V at 0.002 V per
    // row gives 8 rows. The negated comparison below also turns a NaN into the minimum.
    double band = (static_cast<double>(p.topVolts) - p.baseVolts) * kBandShare / inc;
    if (!(band >= kMinBandRows)) band = kMinBandRows;
    band = std::min(band, static_cast<double>(db.rows));
    const double half = band / 2;
    const int32_t eyeType = EyeType();
    const sCrossingRecord& x = g_CrossingRecord;
    const double levels[3] = {p.lowerLevel, p.middleLevel, p.upperLevel};
    const int32_t kinds[3] = {kLevelLower, kLevelMiddle, kLevelUpper};
    std::vector<uint32_t> profile(static_cast<size_t>(db.columns));
    for (int32_t t = 0; t < 3; ++t) {
      // Centres the band on the level: level 100 and a band of 8 give top row 104 and bottom row
      // 97. The cap keeps the top inside the database, and a NaN level passes through std::min and
      // is skipped.
      const double topRow = std::min(std::trunc(half + levels[t]), db.rows - 1.0);
      if (!std::isfinite(topRow)) continue;
      const auto rows = static_cast<int32_t>(band);
      const auto bottom = static_cast<int32_t>(std::max(topRow - rows + 1, -1.0 * db.rows));
      const sProfileTotals tot =
          SumDatabaseColumns(db, 0, db.columns, bottom, rows, 0, profile.data());
      // The threshold is the mean count per column, and the floor is a share of the fullest
      // column, so both scale with the number of hits in the database.
      const double threshold = tot.total / db.columns;
      const double floor = tot.largest * kLobeFloor;
      sProfileRun run;
      for (int32_t from = 0; FindRun(profile, threshold, from, db.columns - 1, floor, &run);
           from = run.last + 1) {
        // With an eye type set, a run that reaches into a crossing is averaged only up to that
        // crossing's first column: run 40 to 90 with a crossing starting at 60 uses 40 to 60. The
        // search still resumes after the whole run, so the rest does not become a second node.
        int32_t last = run.last;
        if (eyeType != 0) {
          for (int32_t k = 0; k < x.count; ++k) {
            if (x.crossings[k].first > run.first && x.crossings[k].first <= last) {
              last = x.crossings[k].first;
              break;
            }
          }
        }
        double mean = 0.0, dev = 0.0;
        HistogramMeanDev(profile, run.first, last, &mean, &dev);
        nodes->push_back({static_cast<float>(mean), kinds[t]});
      }
    }
    if (eyeType != 0)
      for (int32_t k = 0; k < x.count && k < kMaxCrossings; ++k)
        nodes->push_back({static_cast<float>(x.crossings[k].centre), kLevelEye});
    // Nodes at equal positions keep the order in which they were added: lower, middle, upper, eye.
    // That suits a rising edge only, hence the separate ordering for each slope.
    std::stable_sort(nodes->begin(), nodes->end(),
                     [](const sEyeNode& a, const sEyeNode& b) { return a.position < b.position; });
    return true;
  } catch (const std::bad_alloc&) {
    nodes->clear();
    return false;
  }
}

// A steep edge can have all its nodes in one column, and the walkers need them as start, middle,
// end. For a falling edge at column 50 the built order lower, middle, upper therefore has to
// become upper, middle, lower. The eye node goes where EyeEdge expects it, or last when it plays
// no part.
bool NodesForSlope(const tEyeNodes& nodes, int32_t slope, bool eyeWalker, double crossingRow,
                   tEyeNodes* ordered) {
  const sEyeSide side = EyeSideOf(slope, crossingRow);
  const bool eyeInside = eyeWalker && side.between;
  auto rank = [&](int32_t kind) {
    if (kind == StartKind(slope)) return 0;
    if (kind == kLevelMiddle) return eyeInside && !side.middleFirst ? 2 : 1;
    if (kind == kLevelEye) return !eyeInside ? 4 : side.middleFirst ? 2 : 1;
    return 3;  // the end crossing
  };
  try {
    *ordered = nodes;
    std::stable_sort(ordered->begin(), ordered->end(), [&](const sEyeNode& a, const sEyeNode& b) {
      return a.position < b.position || (a.position == b.position && rank(a.kind) < rank(b.kind));
    });
    return true;
  } catch (const std::bad_alloc&) {
    ordered->clear();
    return false;
  }
}

// n is the number of edges of this slope to pass over first, so 0 gives the next one. When the
// nodes run out the position moves to the end; an unsupported slope leaves it unchanged.
int32_t NextNodesEdge(const tEyeNodes& nodes, int32_t slope, int32_t n, bool eyeWalker,
                      double crossingRow, sNodeWalk* walk, sEdgeCrossings* out) {
  const size_t size = nodes.size();
  if (slope != kSlopeRising && slope != kSlopeFalling) return kNotFound;
  const int32_t startKind = StartKind(slope), endKind = EndKind(slope);
  size_t i = walk->position;
  for (int32_t count = 0;; ++count) {
    const size_t s = NextOf(nodes, i, startKind);
    if (s >= size) break;
    if (count == n)
      return eyeWalker ? EyeEdge(nodes, slope, s, crossingRow, walk, out)
                       : PlainEdge(nodes, slope, s, walk, out);
    // An earlier edge is passed over: to its end node (after the eye crossing).
    size_t k = s + 1;
    // Without another eye crossing this becomes size + 1, which the std::min below brings back
    // into range so that the search ends.
    if (eyeWalker) k = NextOf(nodes, k, kLevelEye) + 1;
    k = NextOf(nodes, std::min(k, size), endKind);
    if (k >= size) break;
    i = k + 1;
  }
  walk->position = size;
  return kNotFound;
}

namespace {

// The state of the table fill of one pass.
struct sEyeEdgeFill {
  const tEyeNodes* nodes[2] = {nullptr, nullptr};  // as each slope walks them
  int32_t firstSlope = kSlopeNone;
  // Number of the last edge found, from which the next request counts how many to pass over.
  uint32_t consumed[2] = {0, 0};  // rising, falling
  int32_t counts[2] = {0, 0};
  sNodeWalk walks[2];
  int32_t Index(int32_t slope) const { return slope == kSlopeRising ? 0 : 1; }
};

// Eye type 2 uses the eye walker only if the crossing row lies strictly between the base and top
// regions; types 1 and 3 use it regardless.
bool UseEyeWalker() {
  const int32_t eyeType = EyeType();
  if (eyeType == 1 || eyeType == 3) return true;
  if (eyeType != 2) return false;
  const sDatabaseTopBase& tb = g_DatabaseTopBase;
  return tb.crossingRow > tb.baseLast && tb.crossingRow < tb.topFirst;
}

bool FillEyeEdgeEntry(sEyeEdgeFill& f, uint32_t number, int32_t slope) {
  const int32_t s = f.Index(slope);
  const int32_t eyeType = EyeType();
  // For eye type 0 both slopes share one count, since edges alternate. With a rising first edge,
  // rising 1 gives 1 - 0 - 1 = 0, falling 1 gives 1 - 1 - 0 = 0 and rising 2 gives 2 - 1 - 1 = 0,
  // so none is passed over. A negative d means that the walk is already past that edge.
  const int64_t d = static_cast<int64_t>(number) - f.consumed[s] -
                    (eyeType != 0 || slope == f.firstSlope ? 1 : 0);
  // One slot is held back because the entry after the last must carry number 0 as the end mark.
  if (d < 0 || f.counts[s] >= kEdgeTableEntries - 1) return false;
  const bool eye = UseEyeWalker();
  sEdgeCrossings c;
  const int32_t st = NextNodesEdge(*f.nodes[s], slope, static_cast<int32_t>(d), eye,
                                   g_CrossingRecord.row, &f.walks[s], &c);
  // Keeps both slopes at the same place, so the next edge of the other slope is searched from the
  // end node of this one.
  if (!eye) f.walks[1 - s] = f.walks[s];  // the plain walks share one position
  sEdgeEntry* table = EdgeTable(slope)[0];
  if (st != kFound) {
    table[f.counts[s]].number = 0;
    return false;
  }
  sEdgeEntry& e = table[f.counts[s]++];
  e.number = number;
  e.timeKey = kNoTimeKey;
  e.slope = slope;
  e.status = 0;
  e.crossings = c;
  table[f.counts[s]].number = 0;
  if (eyeType == 0)
    f.consumed[0] = f.consumed[1] = number;
  else
    f.consumed[s] = number;
  return true;
}

int32_t OtherSlope(int32_t slope) { return slope == kSlopeRising ? kSlopeFalling : kSlopeRising; }

}  // namespace

// The tables, slopes and counts are cleared before anything can fail, so each early return leaves
// a pass without edges rather than the previous one's.
int32_t FindEyeEdges(const sMeasKernelInstance& in, int32_t* status, double*, int32_t) {
  *status = kMeasWaitingForPartner;
  ClearEdgeTables();
  sMeasPassState& p = g_MeasPassState;
  p.firstEdgeSlope = kSlopeNone;
  p.refEdgeSlope = kSlopeNone;
  if (sEdgeList* list = ActiveEdgeList()) {
    list->risingCount = list->fallingCount = 0;
    list->source = in.source;
  }
  const int32_t eyeType = EyeType();
  sEdgeRequestView requests[kRequestCapacity];
  const int32_t count =
      std::clamp(EdgeFindingNeighbours().NumberedRequests(in.source, requests, kRequestCapacity), 0,
                 kRequestCapacity);
  if (eyeType != 0) {
    sCrossingRecord& x = g_CrossingRecord;
    if (x.status > 3 && eyeType != 2) return 0;
    if (count > 0) {
      // Only the last request is looked at, as the one with the highest number. Numbers for both
      // slopes count every edge, so 5 becomes 3 per slope. One crossing more than that is wanted:
      // 3 with only 2 on record asks for 2 more, and at most 10 are added.
      uint32_t e = requests[count - 1].number;
      if (requests[count - 1].slope == kSlopeBoth) e = static_cast<uint16_t>((e + 1) / 2);
      const int64_t more = static_cast<int64_t>(e) + 1 - x.count;
      if (more > 0) AddCrossings(in.source, static_cast<int32_t>(std::min<int64_t>(more, 10)));
    }
  }
  tEyeNodes nodes;
  if (!BuildEyeNodes(in.source, &nodes)) return 0;
  // The first lower or upper node decides the first slope: a signal seen at the lower level first
  // must rise next. With neither there is no edge to start from.
  size_t first = 0;
  while (first < nodes.size() && nodes[first].kind != kLevelLower &&
         nodes[first].kind != kLevelUpper)
    ++first;
  if (first >= nodes.size()) return 0;
  // Both walks keep their positions in lists that differ only within one position.
  const bool eye = UseEyeWalker();
  tEyeNodes rising, falling;
  if (!NodesForSlope(nodes, kSlopeRising, eye, g_CrossingRecord.row, &rising) ||
      !NodesForSlope(nodes, kSlopeFalling, eye, g_CrossingRecord.row, &falling))
    return 0;
  sEyeEdgeFill f;
  f.nodes[0] = &rising;
  f.nodes[1] = &falling;
  f.firstSlope = nodes[first].kind == kLevelLower ? kSlopeRising : kSlopeFalling;
  p.firstEdgeSlope = f.firstSlope;
  f.walks[0].position = f.walks[1].position = first;
  const int32_t other = OtherSlope(f.firstSlope);
  // These three are entered whether requested or not; a later request for one of them is then
  // dropped by the count check.
  FillEyeEdgeEntry(f, 1, f.firstSlope);
  FillEyeEdgeEntry(f, 1, other);
  FillEyeEdgeEntry(f, 2, f.firstSlope);
  // The requests as (number, slope) of one slope each.
  std::vector<std::pair<uint32_t, int32_t>> asked;
  // Requests for both slopes are translated to a slope and its own number, because the tables and
  // walks are kept per slope.
  for (int32_t r = 0; r < count; ++r) {
    int32_t slope = requests[r].slope;
    uint32_t number = requests[r].number;
    if (slope == kSlopeBoth) {
      uint32_t index = 0;
      BothToSlopeIndex(number, f.firstSlope, &slope, &index);
      number = index;
    }
    if (slope == kSlopeRising || slope == kSlopeFalling) asked.emplace_back(number, slope);
  }
  // The order matters for eye type 0: with a rising first edge, falling 3 taken before rising 3
  // would leave 3 - 3 - 1 = -1 for the rising one, and it would be refused.
  for (size_t r = 0; r < asked.size(); ++r) {
    // A pair of one number for both slopes goes in with the first edge's slope first.
    if (r + 1 < asked.size() && asked[r + 1].first == asked[r].first &&
        asked[r + 1].second == OtherSlope(asked[r].second) && asked[r].second != f.firstSlope)
      std::swap(asked[r], asked[r + 1]);
    FillEyeEdgeEntry(f, asked[r].first, asked[r].second);
  }
  return 0;
}
