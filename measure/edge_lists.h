// Edge finding and the edge tables. "FindEdges" runs before every edge measurement of a source:
// it finds the record's first edge, then places the edges that the source's measurements ask for
// in the two edge tables (one per slope), or, when a measurement needs every edge, fills the
// full-record edge list. The measurements then look their edge up by number (absolute, relative to
// the edge reference position, or counting both directions) and turn its crossing record into
// times (crossing_times.h).
//
// Edge numbers are unsigned 32-bit words; 0 ends a table group. Relative numbers start at
// kFirstRelativeEdgeNumber and go on upward, so that the numbers of the two schemes never meet.
//
// The tables, the active list and the pass words are the analyzer thread's, valid for the rest
// of the pass on the source that FindEdges last ran on.
#pragma once
#include <cstdint>
#include <memory>

#include "measure/edge_iterators.h"
#include "measure/statistic_kernels.h"

struct sSignalDataDesc;

constexpr int32_t kEdgeTableGroups = 2;
constexpr int32_t kEdgeTableEntries = 256;  // a group holds 255 edges and its end mark
constexpr int32_t kEdgeListCapacity = 262144;
constexpr uint32_t kFirstRelativeEdgeNumber = 2147483647u;
constexpr double kNoTimeKey = 1.7976931348623157e308;  // the largest finite double
constexpr int32_t kNoEdgeStatus = 5;
// Requests placed per pass at most.
constexpr int32_t kPlacedEdgeCapacity = 32;
// Private numbers of the edges placed for time-keyed requests start above this.
constexpr uint32_t kTimeKeyedEdgeBase = 262144;
constexpr int32_t kTimeRequestCapacity = 32;

struct sEdgeEntry {
  uint32_t number = 0;
  double timeKey = kNoTimeKey;
  int32_t slope = 0;
  int32_t status = 0;
  sEdgeCrossings crossings;
};

// The table of a slope (2 rising, 3 falling): [group][entry]; null for another slope.
sEdgeEntry (*EdgeTable(int32_t slope))[kEdgeTableEntries];
// Ends every group of both tables at its head.
void ClearEdgeTables();

// The full-record list: every edge of the record, rising and falling, indexed from 1 by the
// lookups (rising edge k is rising[k - 1]).
struct sEdgeList {
  sEdgeCrossings rising[kEdgeListCapacity];
  sEdgeCrossings falling[kEdgeListCapacity];
  int32_t risingCount = 0;
  int32_t fallingCount = 0;
  int32_t source = -1;
};
// A fresh list (about 16 MB), or null when the memory is not there.
std::unique_ptr<sEdgeList> MakeEdgeList();
// The list edge finding fills and the measurements read. Until a measurement that owns a list
// points it at its own, it is the engine's shared list, made on first use (null only when that
// allocation failed).
sEdgeList* ActiveEdgeList();
void SetActiveEdgeList(sEdgeList* list);  // null: the shared list again

// Where relative numbering starts: 0 left edge, 1 centre, 2 right edge of the source's window.
// (Whether every source keeps full-record lists is the engine's "measure all edges" switch.)
inline int32_t g_EdgeReferencePosition = 0;

// What edge finding needs of its neighbours: the engine's edge requests of a source's instances
// and whether any of them measures every edge, the reference record, the long search's prompt and
// the busy notice. The defaults: the engine's requests and reference record of the source's
// current context (relative numbering while an instance counts from the reference edge), a
// prompt asked for through the view's action 456 that is never cancelled, no busy notice.
struct sEdgeRequestView {
  uint32_t number = 0;
  int32_t slope = 0;  // 1 both, 2 rising, 3 falling
};
// A request for the edge at a time: the time asked for (the key), the time the request follows
// now, the window span when it was made and its slope (2 or 3).
struct sEdgeTimeRequestView {
  double keyTime = 0.0;
  double currentTime = 0.0;
  double span = 0.0;
  int32_t slope = 0;
};
class cEdgeFindingNeighbours {
 public:
  virtual ~cEdgeFindingNeighbours() = default;
  // Up to `capacity` numbered requests of the source's instances; returns how many.
  virtual int32_t NumberedRequests(int32_t source, sEdgeRequestView* out, int32_t capacity);
  // An instance on the source measures every edge.
  virtual bool NeedsFullRecord(int32_t source);
  // The time-keyed requests of the source and the move of request `index` to the time its edge
  // now has.
  virtual int32_t TimeRequests(int32_t source, sEdgeTimeRequestView* out, int32_t capacity);
  virtual void MoveTimeRequest(int32_t source, int32_t index, double time);
  // Whether relative numbering is in use on the source (an instance counts its edges from the
  // reference edge), and where its reference edge now is: the source's reference record.
  virtual bool ReferenceInUse(int32_t source);
  virtual void SetReference(int32_t source, double time, int32_t slope);
  // The long search: begin (asks the view for the prompt), progress (percent done; true to
  // cancel), end.
  virtual void SearchBegin(int32_t source);
  virtual bool SearchProgress(int32_t /*source*/, int32_t /*percent*/) { return false; }
  virtual void SearchEnd() {}
  // The busy notice of a very long search: shown once, hidden after the edge finding that showed
  // it.
  virtual void ShowBusy() {}
  virtual void HideBusy() {}
};
cEdgeFindingNeighbours& EdgeFindingNeighbours();                                  // never null
void InstallEdgeFindingNeighbours(std::unique_ptr<cEdgeFindingNeighbours> impl);  // null: defaults

// The long search's prompt: the action that asks the view to show it, and its texts (the title
// ends with the source's name and " ...").
constexpr int32_t kEdgeSearchPromptAction = 456;
inline constexpr const char* kEdgeSearchPromptMessage =
    "Finding edges on this waveform will take a while. You may cancel the operation which will "
    "remove all measurements.";
inline constexpr const char* kEdgeSearchPromptTitle = "Finding edges on ";

// Records longer than this are searched with the prompt consulted; longer than the busy limit (or
// after kBusyEdgePairs edge pairs) the busy notice is shown.
constexpr int32_t kEdgePromptPoints = 8388608;
constexpr int32_t kEdgeBusyPoints = 16000000;
constexpr int32_t kBusyEdgePairs = 40000;

// Both-direction number n as (slope, index) for a first slope F: odd n is edge (n + 1) / 2 of F,
// even n edge n / 2 of the other slope.
void BothToSlopeIndex(uint32_t number, int32_t firstSlope, int32_t* slope, uint32_t* index);

// ---- searches (positions are record indexes; desc: data to search instead of the signal's) ----
// The first complete edge from *position to lastIndex: true with its position and slope.
bool FindFirstEdge(int32_t source, int32_t lastIndex, int32_t* position, int32_t* slopeOut,
                   const sSignalDataDesc* desc);
// The next edge of the direction after skipCount others; returns the iterator's status (4: none).
int32_t FindNextRisingEdge(sEdgeCrossings* record, int32_t source, bool force, int32_t skipCount,
                           int32_t lastIndex, int32_t* position, const sSignalDataDesc* desc);
int32_t FindNextFallingEdge(sEdgeCrossings* record, int32_t source, bool force, int32_t skipCount,
                            int32_t lastIndex, int32_t* position, const sSignalDataDesc* desc);

// ---- tables ----
// Appends the next edge of `slope` from *position to the table group; false (and the group ended)
// when there is none or the group is full. statusOverride replaces the edge's status unless 0.
bool FillEdgeEntry(int32_t source, uint32_t number, int32_t slope, int32_t group, int32_t lastIndex,
                   int32_t* risingCount, int32_t* fallingCount, int32_t* position,
                   int32_t statusOverride, const sSignalDataDesc* desc);
// The crossings of edge `number` of `slope` (1 both), from the tables or the active list; null
// when there is none. *group is the table group to search (0 or 1) and the group found.
sEdgeCrossings* GetEdgeEntry(uint32_t number, int32_t slope, int32_t* group, int32_t* slopeOut,
                             int32_t* statusOut, bool fromReference, int32_t resultKind,
                             int32_t source);
// Edge `number` of the active list (slope 1: both directions by the first slope).
sEdgeCrossings* GetListEdge(uint32_t number, int32_t slope);
// The table entry whose time key is `time` (kind 1 both tables, 2 rising, 3 falling).
sEdgeEntry* FindEdgeByTime(int32_t kind, double time, int32_t* index, int32_t* slopeOut);
// Whether list edges lie inside the source's displayed indexes (number2 0: one edge).
bool EdgeOnScreen(int32_t source, int32_t slope, uint32_t number, int32_t slope2, uint32_t number2);

// ---- measurement routines ----
// Types "FindEdges", "FindEdgesDig", "edges": the tables (and the list when needed) for the
// source. Status -3. desc: the whole record when the caller holds it.
int32_t FindEdges(const sMeasKernelInstance& instance, int32_t* status, double* value,
                  int32_t newDataFlags);
int32_t FindEdgesIn(const sMeasKernelInstance& instance, const sSignalDataDesc* desc, bool rebuild,
                    int32_t* status);
// The edge nearest `time` (slope 1 either) on the source with the pass's thresholds: *slopeOut its
// slope and *timeOut the time of its middle crossing; 0 (time kept, slope 0) when there is none.
// Nothing is written when the record has no edge at all.
int32_t SnapTimeToNearestEdge(int32_t source, int32_t slope, double time, int32_t* slopeOut,
                              double* timeOut);
// The full-record search into the active list; returns -3. rebuild: the list must be searched
// again even when it was built for this source.
int32_t BuildEdgeList(int32_t source, const sSignalDataDesc* desc, bool rebuild);
