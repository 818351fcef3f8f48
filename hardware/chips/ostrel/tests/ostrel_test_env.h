// The instrument the Ostrel tests run on: a Velmar or Tolvi model, which chips are present, and no
// scope device (so every software timer counts as expired at once).
#pragma once
#include <gtest/gtest.h>

#include "core/instrument_info.h"
#include "core/options.h"

class cOstrelTestEnv : public ::testing::Test {
 protected:
  static constexpr int32_t kVelmarModel = 22;
  static constexpr int32_t kTolviModel = cInstrumentInfo::kTolviModelId;

  void UseModel(int32_t id) {
    g_InstrumentInfo.SetForcedModelId(id);
    g_InstrumentInfo.SelectModel();
  }
  void SetUp() override {
    hwPresent_ = g_HwPresent.exchange(0);
    UseModel(kVelmarModel);
    g_InstrumentInfo.ClearHwPresent();
  }
  void TearDown() override {
    g_InstrumentInfo.ClearHwPresent();
    UseModel(0);
    g_HwPresent.store(hwPresent_);
  }

 private:
  int32_t hwPresent_ = 0;
};
