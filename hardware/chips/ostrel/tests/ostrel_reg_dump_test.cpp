// The register dump of an Ostrel chip and its load: a dump loaded back sends every chain as it
// was; the decimator and memory-control lines decide the sample mode, sub-mode and flag, and the
// load reports the inconsistent ones; lines that do not scan leave their values alone.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/shift_reg.h"
#include "calibration/param_text/param_text_file.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/tests/ostrel_fake_bus.h"
#include "hardware/chips/ostrel/tests/ostrel_test_env.h"
#include "testing/temp_root.h"

namespace ostrel_reg_dump_test {

// Two names of one file: the chip's code opens the DOS path, and the tests read and edit the same
// dump through the host path under the temporary root.
constexpr char kDumpPath[] = "C:\\dump.txt";
constexpr char kDumpHost[] = "drives/c/dump.txt";
// The order matters: the reload test expects the load to send the chains in just this sequence.
constexpr int32_t kChains[] = {kOstrelRostelCtl, kOstrelSamplCal,  kOstrelRadixCoefs,
                               kOstrelDecCtl,    kOstrelMemCtl,    kOstrelAcqCtl,
                               kOstrelReadout,   kOstrelPwrCtl,    kOstrelMemBist,
                               kOstrelTestMode,  kOstrelClkTest,   kOstrelVoltTest,
                               kOstrelDacTest};

class OstrelRegDump : public cOstrelTestEnv {
 protected:
  // The base picks the model first; the file written then makes drive C's directory exist, so that
  // a dump can be created in it.
  void SetUp() override {
    cOstrelTestEnv::SetUp();
    root.WriteFile("drives/c/.keep", "");
  }
  // Gives each test the same chip, with values the tests look for later (peak -7, coefficient
  // 1234, mode 4 with sub-mode 3). The Send of each listed chain puts the image on the fake bus as
  // well.
  std::unique_ptr<cOstrelChip> Chip() {
    g_InstrumentInfo.SetHwPresent(0);
    auto chip = std::make_unique<cOstrelChip>(0, &bus.data, &bus.addr, &bus.second);
    // An image of some substance, on the chip.
    chip->SetSampleMode(4, 3, 0);
    chip->SetDecimationPhase(5, 5);
    chip->SetPeak(0, -7);
    chip->SetPeak(1, 100);
    chip->SetSliceGainDac(17, 9);
    chip->SetRadixCoef(33, 2, 5, 1234);
    chip->SetPostTriggerDelay(2e-6);
    chip->SetReadoutNum(77);
    chip->SetField(eOstrelField::kDepowVi, 0xABCDE);
    chip->SetField(eOstrelField::kMonGain, 1);
    chip->SetAbsTime(100);
    for (int32_t a : kChains) chip->GetChain(a)->Send();
    chip->SetVoltageTest(0x13);
    chip->SetDacTest(0x15);
    return chip;
  }
  bool Dump(cOstrelChip& chip) {
    cParamTextFile f;
    EXPECT_TRUE(f.Open(kDumpPath, true));
    return chip.DumpRegisters(f);
  }
  // The log is cleared just before the load, so what it holds afterwards is the load's own
  // traffic.
  bool Load(cOstrelChip& chip) {
    cParamTextFile f;
    EXPECT_TRUE(f.Open(kDumpPath, false));
    bus.log.clear();
    return chip.LoadRegisters(f);
  }
  // The dump with the value of the line whose label holds `label` replaced.
  void Edit(const std::string& label, const std::string& value) {
    std::string text = root.ReadFile(kDumpHost);
    std::erase(text, '\r');
    std::istringstream in(text);
    std::string out, line;
    bool found = false;
    while (std::getline(in, line)) {
      // Just the first matching line changes, and it is rebuilt from value and label alone. Other
      // text on the line is lost, but a second Edit with the same label still finds it.
      if (!found && line.find(label) != std::string::npos) {
        line = value + "     " + label;
        found = true;
      }
      out += line + "\n";
    }
    // ASSERT_TRUE returns from this helper only: with a label not found the test is marked failed
    // but runs on with the file unedited.
    ASSERT_TRUE(found) << label;
    root.WriteFile(kDumpHost, out);
  }
  static std::vector<int> Image(const cShiftReg& r) {
    std::vector<int> b;
    for (int32_t k = 0; k < r.Length(); ++k) b.push_back(r.GetBit(k));
    return b;
  }

  cFakeOstrelBus bus;
  vantor::testing::TempRoot root;
};

TEST_F(OstrelRegDump, ADumpLoadedBackSendsEveryChainAsItWas) {
  auto chip = Chip();
  std::vector<std::vector<int>> before;
  for (int32_t a : kChains) before.push_back(Image(*chip->GetChain(a)));
  ASSERT_TRUE(Dump(*chip));
  std::string text = root.ReadFile(kDumpHost);
  std::erase(text, '\r');
  EXPECT_EQ(text.rfind("\n\n\n"), text.size() - 3);
  EXPECT_EQ(text.rfind("\n****** Rostel Control Reg ******\n", 0), 0u);
  // Values are right-aligned in 12 columns, then come five spaces and the label: -7 has ten spaces
  // before it, 1234 has eight.
  EXPECT_NE(text.find("          -7     (Ostrel 0 Rostel Ctrl) Peaking Output 0  (9 bits)\n"),
            std::string::npos);
  EXPECT_NE(text.find("        1234     (Ostrel 0 ECC) ECC [33][2][5] (6,9,11 bits)\n"),
            std::string::npos);

  // Another image in between: the load brings the dumped one back.
  chip->SetSampleMode(0, 0, 0);
  chip->SetPeak(0, 3);
  chip->SetRadixCoef(33, 2, 5, 1);
  chip->SetField(eOstrelField::kDepowVi, 0);
  EXPECT_TRUE(Load(*chip));
  std::vector<std::string> sends;
  // Entries that begin with D name a chain; repeats in a row count as one send, so D3, D3, D5
  // gives D3, D5.
  for (const std::string& e : bus.log)
    if (e[0] == 'D' && (sends.empty() || sends.back() != e)) sends.push_back(e);
  std::vector<std::string> expected;
  for (int32_t a : kChains) expected.push_back("D" + std::to_string(a));
  EXPECT_EQ(sends, expected);
  // Two copies must match the old image: the chip's own shift register and the bits the fake bus
  // took.
  for (size_t i = 0; i < std::size(kChains); ++i) {
    EXPECT_EQ(Image(*chip->GetChain(kChains[i])), before[i]) << "chain " << kChains[i];
    for (int32_t k = 0; k < chip->GetChain(kChains[i])->Length(); ++k)
      ASSERT_EQ(bus.Bit(kChains[i], k), before[i][k]) << "chain " << kChains[i] << " bit " << k;
  }
  EXPECT_EQ(chip->GetSampleMode(), 4);
  EXPECT_EQ(chip->GetSubMode(), 3);
  EXPECT_EQ(chip->GetEvenPhase(), 5);
  EXPECT_EQ(chip->GetPeak(0), -7);
}

TEST_F(OstrelRegDump, TheDecimatorAndMemoryLinesDecideTheModeAndTheConsistency) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;
    bool consistent;
    int32_t mode, subMode, twoChannel;
  };
  // The first ten of the 80 shift-up bits. The cases expect the place of the first zero as
  // sub-mode, halved with two channels: in 1101111111 it is place 2, so 2 / 2 = 1, and with no
  // zero the results are 80 and 40.
  const std::string up = "shiftUp[0-9]  10 bits";
  const Case cases[] = {
      {"two channels, sub-mode from the first zero", {{"TwoChannels", "3"}, {up, "1101111111"}},
       true, 4, 1, 1},
      {"no zero: sub-mode 80", {{"shiftUp[", "1111111111"}}, false, 4, 80, 0},
      {"no zero, two channels: 40", {{"TwoChannels", "3"}}, false, 4, 40, 1},
      {"Ndec 3 keeps the mode", {{"Ndec  7 bits", "3"}}, false, 4, 3, 0},
      {"TwoChannels 1", {{"TwoChannels", "1"}}, false, 4, 3, 0},
      {"an OddDec code of 6", {{"OddDec", "6"}}, false, 4, 3, 0},
      {"a post-trigger byte of 256", {{"postTrigDelay MSB", "256"}}, false, 4, 3, 0},
      {"Ndec 80 in two channels",
       {{"TwoChannels", "3"}, {up, "1101111111"}, {"Ndec  7 bits", "80"}},
       false,
       9,
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto chip = Chip();
    ASSERT_TRUE(Dump(*chip));
    // The case's text steers the test: "no zero" in it sets all eight shift-up lines to ones, so
    // rewording a description can change what is tested.
    if (std::string(c.what).find("no zero") != std::string::npos) {
      for (int32_t p = 0; p < 80; p += 10)
        Edit("shiftUp[" + std::to_string(p) + "-" + std::to_string(p + 9) + "]", "1111111111");
    }
    // The bare label shiftUp[ is a marker for the loop above; Edit would change only the first
    // such line.
    for (const auto& [label, value] : c.edits)
      if (label != "shiftUp[") Edit(label, value);
    // Mode, sub-mode and flag are checked for inconsistent dumps too: the load returns false but
    // still takes what it could decide, as mode 9 for Ndec 80.
    EXPECT_EQ(Load(*chip), c.consistent);
    EXPECT_EQ(chip->GetSampleMode(), c.mode);
    EXPECT_EQ(chip->GetSubMode(), c.subMode);
    EXPECT_EQ(chip->GetTwoChannel(), c.twoChannel);
  }
}

TEST_F(OstrelRegDump, LinesThatDoNotScanLeaveTheirValuesAndTheRestLoads) {
  auto chip = Chip();
  ASSERT_TRUE(Dump(*chip));
  Edit("Peak 0  (9 bits)", "xyz");
  Edit("Peaking Output 0", "");
  Edit("Gain Dac [17]", std::string(300, '7'));
  Edit("Peak 1  (9 bits)", "0x1f " + std::string(400, 'n'));
  // Changed after the dump, so a kept value can be told from a loaded one: peak 0 must stay 11 and
  // not return to the dumped -7.
  chip->SetPeak(0, 11);
  chip->SetSliceGainDac(17, 2);
  chip->SetRadixCoef(33, 2, 5, 1);
  EXPECT_TRUE(Load(*chip));
  EXPECT_EQ(chip->GetPeak(0), 11);
  EXPECT_EQ(chip->GetSliceGainDac(17), 2);
  // The line after them loads.
  EXPECT_EQ(chip->GetRadixCoef(33, 2, 5), 1234u);
}

TEST_F(OstrelRegDump, TheThermalOffsetsOfTheLongLayoutReachTheChip) {
  // The chain length is set before the chip is built, since the layout follows from it; 66 bits
  // give the thermal one.
  bus.SetLength(kOstrelRostelCtl, 66);
  auto chip = Chip();
  ASSERT_EQ(chip->GetRostelLayout(), cOstrelChip::kLayoutThermal);
  chip->SetThermalOffset(0, -5);
  chip->SetThermalOffset(1, 9);
  chip->WriteRostelCtl();
  const std::vector<int> before = Image(*chip->GetChain(kOstrelRostelCtl));
  ASSERT_TRUE(Dump(*chip));
  // The zeros are sent to the bus, so the final match with the old bits can come only from the
  // load.
  chip->SetThermalOffset(0, 0);
  chip->SetThermalOffset(1, 0);
  chip->WriteRostelCtl();
  EXPECT_TRUE(Load(*chip));
  for (int32_t k = 0; k < 66; ++k) EXPECT_EQ(bus.Bit(kOstrelRostelCtl, k), before[k]) << k;
}

TEST_F(OstrelRegDump, NothingWithoutTheControlFieldsOrAnOpenFile) {
  auto chip = Chip();
  cParamTextFile closed;
  EXPECT_FALSE(chip->DumpRegisters(closed));
  EXPECT_FALSE(chip->LoadRegisters(closed));
  UseModel(kTolviModel);
  auto tolvi = std::make_unique<cOstrelChip>(0, &bus.data, &bus.addr, &bus.second);
  EXPECT_FALSE(Dump(*tolvi));
  EXPECT_EQ(root.ReadFile(kDumpHost), "");
}

}  // namespace ostrel_reg_dump_test
