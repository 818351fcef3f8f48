// The instrument the Ostrel tests run on: a Velmar or Tolvi model, and which chips are present.
#pragma once
#include <gtest/gtest.h>

#include "core/instrument_info.h"

class cOstrelTestEnv : public ::testing::Test {
 protected:
  static constexpr int32_t kVelmarModel = 22;
  static constexpr int32_t kTolviModel = cInstrumentInfo::kTolviModelId;

  void UseModel(int32_t id) {
    g_InstrumentInfo.SetForcedModelId(id);
    g_InstrumentInfo.SelectModel();
  }
  void SetUp() override {
    UseModel(kVelmarModel);
    g_InstrumentInfo.ClearHwPresent();
  }
  void TearDown() override {
    g_InstrumentInfo.ClearHwPresent();
    UseModel(0);
  }
};
