// Dummy calibration steps with scripted results and a dummy family over a small block, for the
// tests of the step base, the manager and the frame calibration file.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calibration/cal_layout.h"
#include "calibration/cal_mgr.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "core/instrument_info.h"
#include "display/text_win.h"
#include "platform/os/vfs.h"
#include "testing/temp_root.h"

namespace caltest {

// Two named constants; Run gives the scripted results in turn (the last one repeats).
class cScriptedStep : public cCal {
 public:
  explicit cScriptedStep(const char* name, std::vector<int32_t> results = {kCalPassed})
      : cCal(2, name), results_(std::move(results)) {}
  int32_t Run(int32_t channel) override {
    channels.push_back(channel);
    if (onRun) onRun(channel);
    const size_t i = runs < results_.size() ? runs : results_.size() - 1;
    ++runs;
    return results_[i];
  }
  void SetDefaults(int32_t channel) override { defaults.push_back(channel); }
  void NameValues(int32_t first) override {
    SetValueName(first, "Gain");
    SetValueName(first + 1, "Offset");
  }
  void RecordValues(int32_t first) override {
    RecordValue(first, gain);
    RecordValue(first + 1, offset);
  }
  size_t runs = 0;
  std::vector<int32_t> channels, defaults;
  std::function<void(int32_t)> onRun;
  double gain = 1.5, offset = -0.25;

 private:
  std::vector<int32_t> results_;
};

constexpr uint8_t kDummyRev = 9;
constexpr const char* kRevText = "A.03.60";

#pragma pack(push, 1)
struct sDummyBlock {
  sFrameCalHeader header;
  double gain[2];
  int32_t count;
  sCalStatusBlock status;
};
#pragma pack(pop)

// A family over sDummyBlock with three named lists filled by the test before BuildCalLists.
class cDummyMgr : public cCalMgr {
 public:
  cDummyMgr() { SetCalBlock(&block, sizeof block, &block.status); }
  void BuildCalLists() override {}
  void BuildLogEntries() override {}
  int32_t Validate(const void* data, int32_t length) override {
    if (length != static_cast<int32_t>(sizeof block)) return 0;
    if (static_cast<const uint8_t*>(data)[10] != kDummyRev) return 0;
    std::memcpy(&block, data, sizeof block);
    return 1;
  }
  const char* GetRevisionText() const override { return kRevText; }
  void SetFamilyDefaults() override {
    ++familyDefaults;
    block.header = {};
    block.header.nBytes = sizeof block;
    block.header.rev = kDummyRev;
    block.header.edition = 3;
    block.gain[0] = 0.0;
    block.gain[1] = 1.0;
    block.count = 7;
  }
  void Apply() override { ++applies; }
  void BeginCal() override { ++begins; }
  void EndCal() override { ++ends; }
  void BeforeDebugRun(int32_t entry) override { frames.push_back({entry, true}); }
  void AfterDebugRun(int32_t entry) override {
    frames.push_back({entry, false});
    if (afterRun) afterRun();
  }
  void DescribeCalBlock() override {
    cCalLayout& l = NewLayout();
    DescribeHeader();
    l.DescribeLinearCoefs(block.gain, "Gain");
    l.DescribeField(&block.count, kCalFieldInt32, "Count");
    DescribeCalStatus();
  }
  using cCalMgr::SetExtraData;

  sDummyBlock block{};
  int familyDefaults = 0, applies = 0, begins = 0, ends = 0;
  // The debug runs' frame calls: the entry and whether it was the one before the steps.
  std::vector<std::pair<int32_t, bool>> frames;
  std::function<void()> afterRun;
};

// What the calibration dialogs would answer, scripted, and what the runs showed.
class cFakeCalNeighbours : public cCalNeighbours {
 public:
  int32_t Diagnostics() override { return diagnostics; }
  int32_t DebugCount() override { return count; }
  int32_t IndivResults() override { return mode; }
  int32_t StopOnFailure() override { return stopOnFailure; }
  int32_t ChannelSelection() override { return selection; }
  uint32_t SelectedChannels() override { return selected; }
  int32_t CalProgress(int32_t) override {
    ++progressCalls;
    return cancelAtCall > 0 && progressCalls >= cancelAtCall ? kCalAborted : 0;
  }
  void SaveTextLog(const char* name) override { savedLogs.push_back(name); }
  void SetSampleRateCalState(int32_t on) override { sampleRateStates.push_back(on); }
  void EnableProbeEvents() override { ++probeEvents; }

  int32_t diagnostics = kCalDiagOff, count = 1, mode = kCalDebugMode, stopOnFailure = 0;
  int32_t selection = kCalSelectAll;
  uint32_t selected = 0xF;
  int cancelAtCall = 0, progressCalls = 0, probeEvents = 0;
  std::vector<std::string> savedLogs;
  std::vector<int32_t> sampleRateStates;
};

// The rows of a window as text, without trailing blanks.
inline std::vector<std::string> Lines(const sTextWin& w) {
  std::vector<std::string> out;
  for (int32_t r = 0; r < w.Rows(); ++r) {
    std::string s = w.RowText(r);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    out.push_back(s);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// A four-channel instrument, a root of its own with C:\scope\cal, a log window and the fake
// dialogs installed.
class CalTest : public vantor::testing::TempRootTest {
 protected:
  CalTest() : log(60, 100) {
    g_InstrumentInfo.SetForcedModelId(kFourChannelModel);
    g_InstrumentInfo.SelectModel();
    g_InstrumentInfo.SetForceTwoChannel(0);
    plat::vfs::CreateDirectories(cCalMgr::kCalFolder);
    auto n = std::make_unique<cFakeCalNeighbours>();
    dialogs = n.get();
    InstallCalNeighbours(std::move(n));
    SetCalLogWindow(&log);
  }
  ~CalTest() override {
    InstallCalNeighbours(nullptr);
    UseCalLogTextWin2();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  static constexpr int32_t kFourChannelModel = 21;
  sTextWin log;
  cFakeCalNeighbours* dialogs = nullptr;
};

}  // namespace caltest
