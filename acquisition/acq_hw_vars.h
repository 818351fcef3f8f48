// The board family's acquisition hardware variables: what the muxing configuration and the window
// templates ask of the family about its converters and memory. The family derives its own; these
// defaults answer for a board of four unpaired channels with one chip each and no memory limit of
// its own.
#pragma once
#include <cstdint>

class cAcqHwVars {
 public:
  virtual ~cAcqHwVars() = default;
  // The muxing configuration switched pairing on or off; the family's result.
  virtual int32_t SetMuxingFlag(int32_t /*muxed*/) { return 0; }
  // How many chips serve a source in the given paired state.
  virtual int32_t ChipsForSource(int32_t /*source*/, bool /*paired*/) { return 1; }
  // The deepest record (points) for (0, kind, chips).
  virtual int32_t GetMaxDepth(int32_t /*zero*/, int32_t /*kind*/, int32_t /*chips*/) {
    return 32800000;
  }
  // The kind-0 rate code can be taken on the memory-controller path.
  virtual bool CanUseMemCtlPath(int32_t rateCode, int32_t doubleRate) {
    return rateCode <= (doubleRate ? 49 : 48);
  }
  // Depth of a digital window (kind, mode word A, memory-controller path) and of an
  // equivalent-time window.
  virtual int32_t GetDigitalWindowDepth(int32_t /*kind*/, int32_t /*modeA*/, int32_t /*memPath*/) {
    return 32800000;
  }
  virtual int32_t GetEtWindowDepth() { return 0x8000; }
  // A muxed channel keeps the full depth of both chips.
  virtual bool IsMuxedFullDepth(int32_t /*kind*/) { return false; }
};
