/*
 * Answers which grid a signal is drawn in from a table that is filled first and then only read.
 * BuildGraticuleMap asks FixedGrid for every signal and context and stores the answer both ways,
 * as a grid per signal and as a set of signals per grid. It has to run before the lookups: until
 * then every signal reports grid 0 and no signal has been added to the sets.
 */
#include "measure/graticule_map.h"

#include "measure/marker_neighbours.h"

namespace {

constexpr int32_t kContexts = 2;
constexpr int32_t kZoomGrid = 1;
constexpr int32_t kGraticuleMapFirstMemory = 40;
constexpr int32_t kGraticuleMapFirstFunction = 44;
constexpr int32_t kLastFunction = 51;
constexpr int32_t kHighestMappedId = 54;
// Channels 1-3, the memories and the functions, by their offset in their range.
constexpr int32_t kChannelGrids[] = {0, 1, 2, 3};
constexpr int32_t kCrossedGrids[] = {1, 0, 3, 2};

struct sMap {
  int32_t gridOf[kSignalCount][kContexts] = {};
  sSignalSet members[kGraticuleCount] = {sSignalSet(kHighestMappedId + 1),
                                         sSignalSet(kHighestMappedId + 1),
                                         sSignalSet(kHighestMappedId + 1),
                                         sSignalSet(kHighestMappedId + 1)};
};

sMap& Map() {
  static sMap m;
  return m;
}

int32_t FixedGrid(int32_t id, int32_t context) {
  if (context == 1) return kZoomGrid;
  if (id >= 0 && id <= 3) return kChannelGrids[id];
  if (id >= kGraticuleMapFirstMemory && id < kGraticuleMapFirstFunction)
    return kCrossedGrids[id - kGraticuleMapFirstMemory];
  // The four grids repeat for the second four functions: id 49 gives (49 - 44) % 4 = 1 and so grid
  // 0.
  if (id >= kGraticuleMapFirstFunction && id <= kLastFunction)
    return kCrossedGrids[(id - kGraticuleMapFirstFunction) % 4];
  return 0;
}

}  // namespace

void BuildGraticuleMap() {
  sMap& m = Map();
  for (sSignalSet& s : m.members) s = sSignalSet(kHighestMappedId + 1);
  for (int32_t id = 0; id < kSignalCount; ++id) {
    for (int32_t c = 0; c < kContexts; ++c) {
      const int32_t grid = FixedGrid(id, c);
      m.gridOf[id][c] = grid;
      // Both contexts add to the same sets, so grid 1 holds all ids up to 54, while id 2 is in
      // grids 1 and 2.
      if (id <= kHighestMappedId) m.members[grid].Add(id);
    }
  }
}

int32_t GraticuleIndex(int32_t signal, int32_t context) {
  if (signal < 0 || signal >= kSignalCount || context < 0 || context >= kContexts) return 0;
  return Map().gridOf[signal][context];
}

const sSignalSet& GraticuleSignals(int32_t grid) {
  static const sSignalSet none(kHighestMappedId, 0);
  return grid >= 0 && grid < kGraticuleCount ? Map().members[grid] : none;
}

sScreenRect GraticuleBox(int32_t signal, int32_t context) {
  return MarkerObjectNeighbours().GridBox(GraticuleIndex(signal, context));
}
