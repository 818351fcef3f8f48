// An Ostrel chip's tests in place and their report, on the fake bus: the chains loop back, the
// memory self test answers from the MEM_BIST register and the test points read the voltages of
// a table by the point VOLT_TEST selects.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

#include "acquisition/shift_reg.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"
#include "testing/temp_root.h"

namespace ostrel_bist_test {

// Readings that put every point inside its range (references included).
constexpr double kHealthyVolts[cOstrelChip::kVoltagePoints] = {
    1.6, 1.6, 1.7, 1.7, 0.05, 0.05, 0.05, 0.05, 3.1, 1.6, 0.05, 1.58, 1.23, 1.58, 1.23, 0.9,
    0.9, 1.2, 0.45, 0.45, 1.2, 1.2, 1.0, 1.0, 1.05, 0.5, 0.5, 0.44, 0.23, 0.6, 0.8, 2.0};

// The chip's test voltages: the point VOLT_TEST selects, the ATest lines at fixed volts.
class cTableIF : public cOstrelIF {
 public:
  explicit cTableIF(double* volts) : cOstrelIF(0), volts_(volts) {}
  void Attach(cOstrelChip* chip) { chip_ = chip; }
  double MeasureInput(int32_t selector) override {
    if (selector == cOstrelChip::kATestLine0) return 0.7;
    if (selector == cOstrelChip::kATestLine1) return 0.5;
    const int32_t p = static_cast<int32_t>(chip_->GetField(eOstrelField::kVoltageTest) & 0x1F);
    selectors[p] = selector;
    return volts_[p];
  }
  int32_t selectors[cOstrelChip::kVoltagePoints] = {};

 private:
  double* volts_;
  cOstrelChip* chip_ = nullptr;
};

// A manager whose chips answer each memory test with its done bits and the planted bad bits
// (bank 0 of memory group 0, the last chain group).
class cBistMgr : public cTestOstrelMgr {
 public:
  static constexpr int32_t kGroupBits = 36;
  explicit cBistMgr(cFakeOstrelBus* bus) : cTestOstrelMgr(bus), bus_(bus) {}
  int32_t PowerUpChips(int32_t selector, int32_t kind) override {
    std::deque<int>& r = bus_->regs[kOstrelMemBist];
    for (int32_t g = 0; g < 8; ++g) {
      r[kGroupBits * g] = kind != 0;
      r[kGroupBits * g + 1] = kind != 1;
    }
    for (int32_t b = 0; b < 17; ++b) r[kGroupBits * 7 + 2 + b] = b < badBits;
    return cTestOstrelMgr::PowerUpChips(selector, kind);
  }
  int32_t badBits = 0;

 private:
  cFakeOstrelBus* bus_;
};

class OstrelBist : public cOstrelTestEnv {
 protected:
  void SetUp() override {
    cOstrelTestEnv::SetUp();
    g_InstrumentInfo.SetHwPresent(0);
    root.WriteFile("drives/c/scope/data/.keep", "");
    std::copy(std::begin(kHealthyVolts), std::end(kHealthyVolts), volts);
    g_pOstrelMgr = &mgr;
    auto owned = std::make_unique<cOstrelChip>(0, &bus.data, &bus.addr, &bus.second);
    auto ostrelIf = std::make_unique<cTableIF>(volts);
    face = ostrelIf.get();
    chip = owned.get();
    face->Attach(chip);
    mgr.AddChip(0, std::move(owned), nullptr, nullptr, nullptr, std::move(ostrelIf), nullptr);
  }
  void TearDown() override {
    mgr.DeleteChips();
    g_pOstrelMgr = nullptr;
    cOstrelTestEnv::TearDown();
  }
  // The report as text (the file's lines end in CR LF).
  std::string Report() const {
    std::string text = root.ReadFile("drives/c/scope/data/Test.txt");
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }
  bool Has(const std::string& part) const { return Report().find(part) != std::string::npos; }
  // A chain the chip holds one bit longer than its image: its loop-back fails.
  void BreakChain(int32_t address) {
    bus.SetLength(address, chip->GetChain(address)->Length() + 1);
  }

  vantor::testing::TempRoot root;
  cFakeOstrelBus bus;
  cBistMgr mgr{&bus};
  double volts[cOstrelChip::kVoltagePoints] = {};
  cTableIF* face = nullptr;
  cOstrelChip* chip = nullptr;
};

TEST_F(OstrelBist, AHealthyChipPassesItsReport) {
  EXPECT_EQ(chip->WriteTestReport(), 1);
  const std::string r = Report();
  EXPECT_EQ(r.rfind("Date  : ", 0), 0u) << r.substr(0, 40);
  EXPECT_TRUE(Has("\nSW Rev: A.03.60\nFW Rev: "));
  EXPECT_TRUE(Has("*** Ostril 0: Passed\n\n"));
  EXPECT_TRUE(Has("Serial Reg Test: Passed\nVoltage Test: Passed\nBIST: Passed\n"));
  EXPECT_TRUE(Has("\nBist Results\nMemory Group 0\nBank 1: 00000000000000000\n"
                  "Bank 0: 00000000000000000\nbistDone: 1  ptestDone: 0\n"));
  EXPECT_TRUE(Has("\nPtest Results\nMemory Group 0\nBank 1: 00000000000000000\n"
                  "Bank 0: 00000000000000000\nbistDone: 0  ptestDone: 1\n"));
  EXPECT_TRUE(Has("TP12: SCL Gate Differential (Range: 300mV-450mV) Raw: 1.230000 Computed: 0.350000\n"));
  // Points without a range pass and show their reading twice.
  EXPECT_TRUE(Has("TP29: 100uA through rterm test point (Range: N/A) Raw: 0.600000 Computed: 0.600000"));
  EXPECT_TRUE(Has("ATest0 : 0.700000 ATest0b : 0.500000 Common Mode : 0.600000\n"));
  // The second line serves points 8, 25, 26 and 31.
  for (int32_t p = 0; p < cOstrelChip::kVoltagePoints; ++p)
    EXPECT_EQ(face->selectors[p], p == 8 || p == 25 || p == 26 || p == 31 ? 1 : 0) << p;
  EXPECT_EQ(chip->GetField(eOstrelField::kATestOut0), 0u);
  EXPECT_EQ(chip->GetField(eOstrelField::kATestOut1), 0u);
}

// What fails the report's verdict, and what also fails its result.
TEST_F(OstrelBist, TheVerdictAndTheResult) {
  struct sCase {
    const char* name;
    int32_t brokenChains;
    double tp12;         // computed TP12 (the reference is 1.58 V)
    int32_t badBits;     // set in one bank of memory group 0
    int32_t result;
    bool headerPassed;
    const char* line;
  };
  const sCase cases[] = {
      {"one failing chain", 1, 0.35, 0, 1, false, "Serial Reg Test: Failed\n"},
      {"two failing chains", 2, 0.35, 0, 0, false, "Serial Reg. Test: AcqCtl\n"},
      {"TP12 at 0.44 V", 0, 0.44, 0, 1, false, "Voltage Test: TP12: SCL Gate Differential"},
      {"one bad bit", 0, 0.35, 1, 1, true, "BIST: Passed\n"},
      {"two bad bits", 0, 0.35, 2, 0, false, "BIST: Bad Groups = 1\nBIST: Bad Bits = 2\n"},
  };
  const int32_t chains[] = {kOstrelMemCtl, kOstrelAcqCtl};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t k = 0; k < c.brokenChains; ++k) BreakChain(chains[k]);
    volts[12] = volts[11] - c.tp12;
    mgr.badBits = c.badBits;
    EXPECT_EQ(chip->WriteTestReport(), c.result);
    EXPECT_EQ(Has("*** Ostril 0: Passed"), c.headerPassed);
    EXPECT_EQ(Has("*** Ostrel 0: Failed"), !c.headerPassed);
    EXPECT_TRUE(Has(c.line)) << Report();
    // The chip as it was for the next case.
    for (int32_t address : chains) bus.SetLength(address, chip->GetChain(address)->Length());
    mgr.badBits = 0;
    volts[12] = kHealthyVolts[12];
  }
}

TEST_F(OstrelBist, TheChainCheckNamesEachFailingChain) {
  BreakChain(kOstrelSamplCal);
  BreakChain(kOstrelMemBist);
  EXPECT_FALSE(chip->CheckAllChains());
  EXPECT_EQ(chip->ChainErrors(), (std::vector<std::string>{"RostelCtrl\n", "MemBist\n"}));
  bus.SetLength(kOstrelSamplCal, chip->GetChain(kOstrelSamplCal)->Length());
  bus.SetLength(kOstrelMemBist, chip->GetChain(kOstrelMemBist)->Length());
  EXPECT_TRUE(chip->CheckAllChains());
  EXPECT_TRUE(chip->ChainErrors().empty());
}

TEST_F(OstrelBist, TheBistSummary) {
  std::string out;
  cOstrelChip::WriteBistSummary(&out, 1, 3);
  EXPECT_EQ(out, "BIST Summary: FAILED\nTotal # Bad Bits = 3\nTotal # of Failed Groups = 1\n\n");
  out.clear();
  cOstrelChip::WriteBistSummary(&out, 0, 1);
  EXPECT_EQ(out, "BIST Summary: PASSED\nTotal # Bad Bits = 1\n\n");
}

TEST_F(OstrelBist, NoReportWithoutItsFolder) {
  vantor::testing::TempRoot elsewhere;  // a root without c:\scope\data
  EXPECT_EQ(chip->WriteTestReport(), 0);
}

}  // namespace ostrel_bist_test
