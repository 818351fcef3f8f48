/*
 * Passes each call of the two access interfaces straight to the chip or manager the view was built
 * around, so results and refusals are the target's own, and the only work done here is the cast of
 * field values between signed and unsigned.
 */
#include "hardware/chips/ostrel/ostrel_access_view.h"

#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"

double cOstrelChipView::GetTimeStep() const { return chip_.GetTimeStep(); }
uint64_t cOstrelChipView::GetTriggerCount() const { return chip_.GetTriggerCount(); }
double cOstrelChipView::GetTriggerTime() const { return chip_.GetTriggerTime(); }

int32_t cOstrelChipView::ReadField(int32_t n) const {
  // The cast keeps the low 32 bits as they are, so a field value with bit 31 set arrives as a
  // negative number.
  return static_cast<int32_t>(chip_.ReadField(n));
}

void cOstrelChipView::WriteField(int32_t n, int32_t value) {
  // A negative value wraps modulo 2^32: -1 goes to the chip as 0xFFFFFFFF.
  chip_.WriteField(n, static_cast<uint32_t>(value));
}

void cOstrelChipView::WriteControlChain() { chip_.WriteControlChain(); }
void cOstrelChipView::WriteControlChainChanges() { chip_.WriteControlChainChanges(); }
void cOstrelChipView::WriteReadoutChain() { chip_.WriteReadoutChain(); }

void cOstrelChipView::SetSampleMode(int32_t mode, int32_t subMode) {
  chip_.SetSampleMode(mode, subMode);
}

void cOstrelChipView::SetDecimation(double interval, int32_t subMode) {
  chip_.SetDecimation(interval, subMode);
}

void cOstrelChipView::SetTriggerPosition(double startTime) { chip_.SetTriggerPosition(startTime); }
void cOstrelChipView::SetEndTime(double endTime) { chip_.SetEndTime(endTime); }

cOstrelChipAccess* cOstrelMgrView::GetChip(int32_t source) {
  return mgr_.GetChipAccessForChannel(source);
}

void cOstrelMgrView::SetMuxingMode(int32_t value) { mgr_.SetMuxingMode(value); }
int32_t cOstrelMgrView::GetMuxingMode() const { return mgr_.GetMuxingMode(); }
void cOstrelMgrView::SetMuxingOn(int32_t flag) { mgr_.SetMuxingOn(flag); }
int32_t cOstrelMgrView::IsMuxingOn() const { return mgr_.IsMuxingOn(); }
