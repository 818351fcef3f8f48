// The serial trigger signal (id 55): an analog-like signal whose record is the serial trigger's
// own data block, outside the acquisition blocks.
//
// This holds what the signal manager builds; the serial trigger analysis is added here.
#pragma once
#include <cstdint>

#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"

// The serial trigger's data block (the memory installer gives it to id 55 as region A).
constexpr int32_t kSerialTriggerDataBytes = 0x20000;
alignas(8) inline uint8_t g_SerialTriggerData[kSerialTriggerDataBytes];

class cSerialTriggerSignal : public cAnalogSignal {
 public:
  cSerialTriggerSignal(int32_t id, int32_t index, const sSignalTemplate& st, const sAxisTemplate& h,
                       const sAxisTemplate& v, cBaseFilter* filter)
      : cAnalogSignal(id, index, st, h, v, 1, filter) {}
  void CreateBufferMgr(const cBaseSigMemInstaller* installer) override {
    AdoptNewBufferMgr(new cDataOnlySignalBufferMgr(this, installer));
    CreateWindowSigs();
  }
};
