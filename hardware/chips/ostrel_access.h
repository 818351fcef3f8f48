// What the acquisition layer asks of the Ostrel converters of an HS board: the manager's muxing
// state and, per chip, its time step, trigger timing, control fields and chain writes. The
// Ostrel manager and chip classes implement it; until a board has them the layer holds none and
// the converters' path is not taken.
#pragma once
#include <cstdint>

class cOstrelChipAccess {
 public:
  virtual ~cOstrelChipAccess() = default;
  // 1e-10 s with the half-rate flag, else 5e-11 s.
  virtual double GetTimeStep() const { return 5e-11; }
  virtual uint64_t GetTriggerCount() const { return 0; }
  virtual double GetTriggerTime() const { return 0.0; }
  // Control fields 33, 34, 35, 37 (8 bits) and 38, 39 (read-out blocks).
  virtual int32_t ReadField(int32_t /*n*/) const { return 0; }
  virtual void WriteField(int32_t /*n*/, int32_t /*value*/) {}
  virtual void WriteControlChain() {}
  // The control chains as WriteControlChain, only when the chip does not hold them already.
  virtual void WriteControlChainChanges() {}
  virtual void WriteReadoutChain() {}
  virtual void SetSampleMode(int32_t /*mode*/, int32_t /*subMode*/) {}
  virtual void SetDecimation(double /*interval*/, int32_t /*mode*/) {}
  virtual void SetTriggerPosition(double /*startTime*/) {}
  virtual void SetEndTime(double /*endTime*/) {}
};

class cOstrelMgrAccess {
 public:
  virtual ~cOstrelMgrAccess() = default;
  // The chip of an acquisition source (null: none).
  virtual cOstrelChipAccess* GetChip(int32_t /*source*/) { return nullptr; }
  virtual void SetMuxingMode(int32_t /*value*/) {}
  virtual int32_t GetMuxingMode() const { return 0; }
  virtual void SetMuxingOn(int32_t /*flag*/) {}
  virtual int32_t IsMuxingOn() const { return 0; }
};
