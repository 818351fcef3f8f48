// Recording chip interfaces, delay DACs and front-end neighbours for the trigger driver tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/dac.h"
#include "trigger/drivers/krn_reg_port.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/drivers/vex_krn_trigger.h"
#include "trigger/drivers/vex_lt_trigger.h"
#include "trigger/trig_driver.h"
#include "trigger/trigger_latch.h"

namespace trigger_test {

struct RegWrite {
  int32_t reg;
  uint32_t value;
  // Compares register and value together; std::count over the recorded writes and the comparison
  // of whole write lists depend on it.
  bool operator==(const RegWrite&) const = default;
};

class RecordingVex : public cVexIIIF {
 public:
  std::vector<RegWrite> writes;

 protected:
  void WriteRegister(int32_t reg, uint32_t value) override { writes.push_back({reg, value}); }
};

// Answers each read with readValue, whatever the register, so a test can set just one answer at a
// time.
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
  // Holds what came through the port's cache, in order. A write the port drops as unchanged never
  // appears here, so the size measures real chip traffic.
  std::vector<RegWrite> writes;
  std::vector<int32_t> reads;
  // Starts at 0 and follows the writes. Tests also fill it directly to give read-only registers,
  // such as 125 to 127, a content.
  uint32_t chip[kKrnRegisterCount] = {};
  int32_t strobes = 0;
  void Strobe() override { ++strobes; }

 protected:
  void WriteChip(int32_t reg, uint32_t value) override {
    writes.push_back({reg, value});
    // No range check: reg must be a valid index, so the port has to turn away other numbers before
    // it calls this.
    chip[reg] = value;
  }
  uint32_t ReadChip(int32_t reg) override {
    reads.push_back(reg);
    return chip[reg];
  }
};

// Keeps the codes in the order written and hands each back unchanged, so the caller sees its
// request as met exactly. The limits go to the base class; Write itself does not clamp to them.
class RecordingDac : public cDac {
 public:
  RecordingDac(int32_t minCode, int32_t maxCode) : cDac(sSignalSet(1), 0, minCode, maxCode, 0) {}
  std::vector<int32_t> codes;
  int32_t Write(int32_t code) override {
    codes.push_back(code);
    return code;
  }
};

// One record type serves the three kinds of call. Fields that a call does not have are stored as
// 0, so a test should compare those its call fills.
struct FrontEndCall {
  int32_t frontEnd, source;
  float level1 = 0, level2 = 0;
  int32_t a = 0, b = 0;  // coupling / mode / slope, dual
};

class RecordingFrontEnds : public cTrigDriverNeighbours {
 public:
  // The three vectors belong to the caller and must outlive this object. Keeping the records
  // outside lets a test read them even when the object itself is owned elsewhere.
  std::vector<FrontEndCall>* coupling;
  std::vector<FrontEndCall>* hysteresis;
  std::vector<FrontEndCall>* levels;
  bool calibrating = false;
  RecordingFrontEnds(std::vector<FrontEndCall>* c, std::vector<FrontEndCall>* h,
                     std::vector<FrontEndCall>* l)
      : coupling(c), hysteresis(h), levels(l) {}
  void SetTrigCoupling(int32_t fe, int32_t c, int32_t source) override {
    // The initialiser goes by position: front end, source, two levels, then a and b. The coupling
    // therefore ends up in a, as do the mode and the slope in the two calls below.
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
  // The first coefficient differs in each clock and data entry, so a delay taken from the wrong
  // entry gives a different result.
  sVexDelayCoefficients clock[4] = {{10, 1e-9, 0}, {20, 1e-9, 0}, {30, 1e-9, 0}, {40, 1e-9, 0}};
  sVexDelayCoefficients data[4] = {{11, 1e-9, 0}, {21, 1e-9, 0}, {31, 1e-9, 0}, {41, 1e-9, 0}};
  float offsetA = 1e-9f, offsetB = 2e-9f;
  int32_t pairs[6] = {101, 102, 201, 202, 301, 302};
  std::unique_ptr<cVexLTTrigger> driver;

  explicit DriverRig(eVexFamily family = eVexFamily::kKandor) {
    // The primary chip and the logic trigger are shared objects that outlive the rig. They get the
    // recorders before the driver is built, so that writes made during construction are recorded
    // as well.
    PrimaryTriggerChip().SetChipIF(&vex);
    LogicTrigger().SetIF(&logic);
    // The words are passed as pointers into pairs, which lives as long as the rig, while the
    // pointer array itself is local to the constructor.
    const int32_t* calWords[6] = {&pairs[0], &pairs[1], &pairs[2], &pairs[3], &pairs[4], &pairs[5]};
    auto primary = std::make_unique<cVexIIPrimaryTrigger>(
        &PrimaryTriggerChip(), &clockDac, &dataDac,
        sVexCalRecord{clock, data, &offsetA, &offsetB}, VexBitTable(family));
    driver = std::make_unique<cVexLTTrigger>(std::move(primary), calWords, KandorLogicInputMap());
  }
  ~DriverRig() {
    // The driver goes first, while the recorders are still attached. The shared objects are then
    // detached, since they would otherwise keep pointers to members of a rig that no longer
    // exists.
    driver.reset();
    PrimaryTriggerChip().SetChipIF(nullptr);
    LogicTrigger().SetIF(nullptr);
  }
};

// The driver's neighbours for the secondary-chip driver's tests: the notices it shows, no dumps.
class NoticeRecorder : public cTrigDriverNeighbours {
 public:
  // Not owned. The recorder is handed over to the installed neighbours, so the notices are kept in
  // the rig, where the test can read them.
  std::vector<std::string>* notices;
  explicit NoticeRecorder(std::vector<std::string>* n) : notices(n) {}
  void ShowNotice(const std::string& text) override { notices->push_back(text); }
  std::string DumpFileStem() override { return ""; }
};

// A secondary-chip driver over a recording primary chip and a recording secondary chip (every
// source on the chip input of its own number), with the given logic trigger.
struct KrnDriverRig {
  RecordingVex vex;
  RecordingKrn krn;
  RecordingLogic logic;
  // The port keeps the address of krn, which is declared above it and so is constructed earlier
  // and destroyed later.
  cKrnRegPort port{&krn};
  RecordingDac clockDac{0, 4095};
  RecordingDac dataDac{0, 4095};
  sVexDelayCoefficients clock[4] = {{10, 1e-9, 0}, {20, 1e-9, 0}, {30, 1e-9, 0}, {40, 1e-9, 0}};
  sVexDelayCoefficients data[4] = {{11, 1e-9, 0}, {21, 1e-9, 0}, {31, 1e-9, 0}, {41, 1e-9, 0}};
  float offsetA = 1e-9f, offsetB = 2e-9f;
  sKrnCalConstants constants;
  int32_t sense[krn::kSources];
  int32_t inputs[krn::kSources];
  std::unique_ptr<cVexKrnTrigger> driver;
  // Declared last and so destroyed first of the members. This works because the destructor body
  // has by then removed the recorder that points here.
  std::vector<std::string> notices;

  KrnDriverRig() {
    // Installed before the driver is built, so that a notice shown during construction already has
    // a receiver. It replaces the recorder of a rig that still exists.
    InstallTrigDriverNeighbours(std::make_unique<NoticeRecorder>(&notices));
    PrimaryTriggerChip().SetChipIF(&vex);
    LogicTrigger().SetIF(&logic);
    for (int32_t s = 0; s < krn::kSources; ++s) {
      sense[s] = 1;
      inputs[s] = s;
    }
    auto primary = std::make_unique<cVexIIPrimaryTrigger>(
        &PrimaryTriggerChip(), &clockDac, &dataDac,
        sVexCalRecord{clock, data, &offsetA, &offsetB}, VexBitTable(eVexFamily::kKandor));
    driver = std::make_unique<cVexKrnTrigger>(
        std::move(primary), sKrnCalRecord{&constants, nullptr, nullptr}, &port, sense, inputs);
  }
  ~KrnDriverRig() {
    driver.reset();
    PrimaryTriggerChip().SetChipIF(nullptr);
    LogicTrigger().SetIF(nullptr);
    InstallTrigDriverNeighbours(nullptr);
  }
  cKrnSecondaryTrigger& K() { return driver->GetSecondaryChip(); }
  uint32_t Bits(int32_t reg, int32_t shift, int32_t width) {
    return krn::Field(K().GetShadowRegister(reg), shift, width);
  }
  // The primary chip's banks after `word` alone, for comparison with what Apply left.
  std::vector<uint32_t> BanksOf(void (cVexIIPrimaryTrigger::*word)()) {
    cVexIIPrimaryTrigger& p = driver->Primary();
    std::vector<uint32_t> saved = Banks();
    p.ClearBanks();
    (p.*word)();
    std::vector<uint32_t> result = Banks();
    p.ClearBanks();
    // Checks that ClearBanks really empties the four banks; a leftover bit would leak into the
    // next comparison.
    for (size_t n = 0; n < saved.size(); ++n) EXPECT_EQ(Banks()[n], 0u);
    return result;
  }
  std::vector<uint32_t> Banks() {
    std::vector<uint32_t> b;
    for (int32_t n = 0; n < 4; ++n) b.push_back(driver->Primary().Bank(n));
    return b;
  }
};

}  // namespace trigger_test
