// The Ostrel chips and manager as the HS hardware layer reaches them
// (hardware/chips/ostrel_access.h): thin views that forward every call to the one chip or manager
// object and keep no state of their own. The manager owns its view and one view per chip it holds
// (cOstrelMgr::Access); the family bring-up hands that view to the HS layer.
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel_access.h"

class cOstrelChip;
class cOstrelMgr;

class cOstrelChipView final : public cOstrelChipAccess {
 public:
  explicit cOstrelChipView(cOstrelChip& chip) : chip_(chip) {}
  double GetTimeStep() const override;
  uint64_t GetTriggerCount() const override;
  double GetTriggerTime() const override;
  // Fields the chip does not serve read 0; their writes are refused by the chip.
  int32_t ReadField(int32_t n) const override;
  void WriteField(int32_t n, int32_t value) override;
  void WriteControlChain() override;
  void WriteControlChainChanges() override;
  void WriteReadoutChain() override;
  // Modes and sub-modes the chip refuses leave it unchanged.
  void SetSampleMode(int32_t mode, int32_t subMode) override;
  void SetDecimation(double interval, int32_t subMode) override;
  void SetTriggerPosition(double startTime) override;
  void SetEndTime(double endTime) override;

 private:
  cOstrelChip& chip_;
};

class cOstrelMgrView final : public cOstrelMgrAccess {
 public:
  explicit cOstrelMgrView(cOstrelMgr& mgr) : mgr_(mgr) {}
  // The chip serving acquisition channel `source` (null where none is made).
  cOstrelChipAccess* GetChip(int32_t source) override;
  void SetMuxingMode(int32_t value) override;
  int32_t GetMuxingMode() const override;
  void SetMuxingOn(int32_t flag) override;
  int32_t IsMuxingOn() const override;

 private:
  cOstrelMgr& mgr_;
};
