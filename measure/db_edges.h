// Edges of a colour-grade database source: runs of hits that cross the three threshold bands
// become nodes (lower, middle, upper crossings, plus the eye crossings of the crossing record),
// sorted by column; an edge is walked from a start node (lower for a rise, upper for a fall)
// through a middle node to an end node. The edges the source's measurements ask for go into the
// edge tables, as edge finding does for records ("FindEdges" and "eye edges" on a database).
#pragma once
#include <cstdint>
#include <vector>

#include "measure/edge_iterators.h"
#include "measure/statistic_kernels.h"

// Node kinds: the crossing levels of measure/crossing_times.h (2 lower, 3 middle, 4 upper) and 7
// an eye crossing.
struct sEyeNode {
  float position = 0.0f;  // column
  int32_t kind = 0;
};
using tEyeNodes = std::vector<sEyeNode>;

// The node list of the source, sorted by position (equal positions keep their order of making);
// false when it could not be made.
bool BuildEyeNodes(int32_t source, tEyeNodes* nodes);

// The node list as edges of `slope` pass it. A steep edge puts its crossings in one column, where
// the list keeps its order of making (lower, middle, upper, eye crossing), which only a rising
// plain walk reads as an edge: nodes of one position are put in the order the slope's walker
// takes them (start crossing, middle and eye crossing as the eye walker expects them, end
// crossing; an eye crossing the walker does not look for last). False when the list could not
// be made.
bool NodesForSlope(const tEyeNodes& nodes, int32_t slope, bool eyeWalker, double crossingRow,
                   tEyeNodes* ordered);

// The walk of one slope over the node list: where it stands.
struct sNodeWalk {
  size_t position = 0;
};
// Edge n (from 0) of `slope` from the walk's position: 0 found (the crossings filled, the
// position at the edge's end node), 4 not found (the position at the end). The eye walker takes
// the eye crossings into account: `crossingRow` is the crossing level in rows.
int32_t NextNodesEdge(const tEyeNodes& nodes, int32_t slope, int32_t n, bool eyeWalker,
                      double crossingRow, sNodeWalk* walk, sEdgeCrossings* out);

// The database path of edge finding ("FindEdges" and "eye edges" on a database source). Status
// -3; returns 0.
int32_t FindEyeEdges(const sMeasKernelInstance& instance, int32_t* status, double* value,
                     int32_t newDataFlags);
