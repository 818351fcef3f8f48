// Recording chip interfaces, delay DACs and front-end neighbours for the trigger driver tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "acquisition/dac.h"
#include "trigger/drivers/krn_reg_port.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/drivers/vex_lt_trigger.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace trigger_test {

struct RegWrite {
  int32_t reg;
  uint32_t value;
  bool operator==(const RegWrite&) const = default;
};

class RecordingVex : public cVexIIIF {
 public:
  std::vector<RegWrite> writes;

 protected:
  void WriteRegister(int32_t reg, uint32_t value) override { writes.push_back({reg, value}); }
};

class RecordingLogic : public cLogicTrigIF {
 public:
  std::vector<RegWrite> writes;
  uint32_t readValue = 0;

 protected:
  void WriteRegister(int32_t reg, uint32_t value) override { writes.push_back({reg, value}); }
  uint32_t ReadRegister(int32_t) override { return readValue; }
};

// The secondary chip: records every write that reaches it and answers reads from its registers.
class RecordingKrn : public cKrnIF {
 public:
  std::vector<RegWrite> writes;
  std::vector<int32_t> reads;
  uint32_t chip[kKrnRegisterCount] = {};
  int32_t strobes = 0;
  void Strobe() override { ++strobes; }

 protected:
  void WriteChip(int32_t reg, uint32_t value) override {
    writes.push_back({reg, value});
    chip[reg] = value;
  }
  uint32_t ReadChip(int32_t reg) override {
    reads.push_back(reg);
    return chip[reg];
  }
};

class RecordingDac : public cDac {
 public:
  RecordingDac(int32_t minCode, int32_t maxCode) : cDac(sSignalSet(1), 0, minCode, maxCode, 0) {}
  std::vector<int32_t> codes;
  int32_t Write(int32_t code) override {
    codes.push_back(code);
    return code;
  }
};

struct FrontEndCall {
  int32_t frontEnd, source;
  float level1 = 0, level2 = 0;
  int32_t a = 0, b = 0;  // coupling / mode / slope, dual
};

class RecordingFrontEnds : public cTrigDriverNeighbours {
 public:
  std::vector<FrontEndCall>* coupling;
  std::vector<FrontEndCall>* hysteresis;
  std::vector<FrontEndCall>* levels;
  bool calibrating = false;
  RecordingFrontEnds(std::vector<FrontEndCall>* c, std::vector<FrontEndCall>* h,
                     std::vector<FrontEndCall>* l)
      : coupling(c), hysteresis(h), levels(l) {}
  void SetTrigCoupling(int32_t fe, int32_t c, int32_t source) override {
    coupling->push_back({fe, source, 0, 0, c, 0});
  }
  void SetTrigHysteresis(int32_t fe, int32_t source, int32_t mode) override {
    hysteresis->push_back({fe, source, 0, 0, mode, 0});
  }
  void SetTrigLevels(int32_t fe, int32_t source, float l1, int32_t slope, float l2,
                     int32_t dual) override {
    levels->push_back({fe, source, l1, l2, slope, dual});
  }
  std::string DumpFileStem() override { return ""; }
};

// A primary-chip driver over recording chips, with the given family table and calibration.
struct DriverRig {
  RecordingVex vex;
  RecordingLogic logic;
  RecordingDac clockDac{0, 4095};
  RecordingDac dataDac{0, 4095};
  sVexDelayCoefficients clock[4] = {{10, 1e-9, 0}, {20, 1e-9, 0}, {30, 1e-9, 0}, {40, 1e-9, 0}};
  sVexDelayCoefficients data[4] = {{11, 1e-9, 0}, {21, 1e-9, 0}, {31, 1e-9, 0}, {41, 1e-9, 0}};
  float offsetA = 1e-9f, offsetB = 2e-9f;
  int32_t pairs[6] = {101, 102, 201, 202, 301, 302};
  std::unique_ptr<cVexLTTrigger> driver;

  explicit DriverRig(eVexFamily family = eVexFamily::kKandor) {
    PrimaryTriggerChip().SetChipIF(&vex);
    LogicTrigger().SetIF(&logic);
    const int32_t* calWords[6] = {&pairs[0], &pairs[1], &pairs[2], &pairs[3], &pairs[4], &pairs[5]};
    auto primary = std::make_unique<cVexIIPrimaryTrigger>(
        &PrimaryTriggerChip(), &clockDac, &dataDac,
        sVexCalRecord{clock, data, &offsetA, &offsetB}, VexBitTable(family));
    driver = std::make_unique<cVexLTTrigger>(std::move(primary), calWords, KandorLogicInputMap());
  }
  ~DriverRig() {
    driver.reset();
    PrimaryTriggerChip().SetChipIF(nullptr);
    LogicTrigger().SetIF(nullptr);
  }
};

}  // namespace trigger_test
