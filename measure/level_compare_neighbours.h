// Where the outcome of "is <" (type 123) shows: the mask test's results panel and the remote
// sessions. The measurement engine says which outcome the comparison had; the application
// installs the owner.
#pragma once
#include <cstdint>
#include <memory>

enum class eLevelCompareOutcome : int32_t {
  kNeutral = 0,  // between the limits, or without both levels
  kBelow = 1,    // the difference fell below the lower limit
  kAbove = 2,    // the difference rose above the upper limit
};

class cLevelCompareNeighbours {
 public:
  virtual ~cLevelCompareNeighbours() = default;
  // Writes the outcome's message (below and above highlighted) and tells the remote sessions of
  // a limit passed. Nothing where no mask panel nor remote interface exists.
  virtual void ShowOutcome(eLevelCompareOutcome /*outcome*/, const char* /*message*/) {}
};
cLevelCompareNeighbours& LevelCompareNeighbours();                                  // never null
void InstallLevelCompareNeighbours(std::unique_ptr<cLevelCompareNeighbours> impl);  // null: defaults
