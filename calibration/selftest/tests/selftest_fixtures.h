// Shared fixtures of the self-test framework's tests: a recording neighbour, a small tree of
// scripted test functions and its manager, and a display board over plain memory.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calibration/selftest/monol_board.h"
#include "calibration/selftest/monol_diagnostics.h"
#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_neighbours.h"
#include "platform/os/vfs.h"
#include "testing/temp_root.h"

namespace sttest {

struct sRecorder {
  std::map<int32_t, std::vector<std::string>> window;
  std::vector<std::string> status;
  int32_t progressRange = 0, progress = 0;
  int32_t prepared = 0, finished = 0;
  bool cancel = false, abort = false;
  sSelfTestSettings settings;
  bool service = false, internal = false;
  int32_t boardId = 0;
  bool twoChannel = false;
  uint64_t channels = 0xF;
  uint64_t inputs = 0xF | (1ull << 36) | (1ull << 37);
};

class cRecordingNeighbours : public cSelfTestNeighbours {
 public:
  explicit cRecordingNeighbours(sRecorder* r) : r_(r) {}
  void PrepareRun() override { ++r_->prepared; }
  void FinishRun() override { ++r_->finished; }
  bool CancelRequested() override { return r_->cancel; }
  bool RemoteAbortRequested() override { return r_->abort; }
  void ClearWindow(int32_t d) override { r_->window[d].clear(); }
  void AppendToWindow(int32_t d, const std::string& line) override {
    r_->window[d].push_back(line);
  }
  void SetStatusLine(int32_t, const std::string& text) override { r_->status.push_back(text); }
  void SetProgressRange(int32_t units) override {
    r_->progressRange = units;
    r_->progress = 0;
  }
  void AdvanceProgress(int32_t units) override { r_->progress += units; }
  sSelfTestSettings Settings() override { return r_->settings; }
  bool ServiceMode() override { return r_->service; }
  bool InternalMode() override { return r_->internal; }
  int32_t BoardId() override { return r_->boardId; }
  bool IsTwoChannelModel() override { return r_->twoChannel; }
  uint64_t SelfTestChannels() override { return r_->channels; }
  uint64_t PresentInputs() override { return r_->inputs; }

 private:
  sRecorder* r_;
};

// Test functions whose results the test scripts: each call of function k takes the next
// result of script k (1 once the script is used up) and runs its hook.
struct sScript {
  std::vector<int32_t> results;
  size_t next = 0;
  int32_t calls = 0;
  std::function<void()> hook;
};
inline std::vector<sScript>& Scripts() {
  static std::vector<sScript> s(8);
  return s;
}
template <int K>
int32_t ScriptedTest() {
  sScript& s = Scripts()[K];
  ++s.calls;
  if (s.hook) s.hook();
  return s.next < s.results.size() ? s.results[s.next++] : kSelfTestPassed;
}

// Group 0 "Interactive" (kind 2) with leaf "Keys" (function 0); group 1 "Whole" (kind 0)
// with "First" {leaf "A" (function 1), leaf "B" (functions 2 and 3)} and leaf "C" (function 4);
// group 2 "Second" with leaves "D" (function 5) and "E" (function 6).
class cTestMgr : public cSelfTestMgr {
 public:
  cTestMgr() {
    auto leaf = [](const char* name, const char* id, int32_t level, int32_t kind, auto... fns) {
      auto d = MakeSelfTestLeafDesc({name, id, level, kind, 250, 0, kInputChannel, 0, 1},
                                    "f", nullptr);
      d->funcs.clear();
      int32_t n = 0;
      ((d->funcs.push_back(std::make_unique<sSelfTestFuncDesc>(
           sSelfTestFuncDesc{n++ == 0 ? name : "second", fns}))),
       ...);
      return d;
    };
    auto group = [](const char* name, const char* id, int32_t level, int32_t kind, auto&&... c) {
      std::vector<std::unique_ptr<sSelfTestNodeDesc>> children;
      (children.push_back(std::move(c)), ...);
      return MakeSelfTestGroupDesc({name, id, level, kind, 0, 0, kInputNone, 1, 0},
                                   std::move(children));
    };
    auto root = std::make_unique<sSelfTestRootDesc>();
    root->name = "SelfTest Manager";
    root->groups.push_back(group("Interactive", "InterGrp", 0, kNodeInteractive,
                                 leaf("Keys", nullptr, 1, kNodeInteractive, ScriptedTest<0>)));
    root->groups.push_back(group(
        "Whole", "WholeGrp", 0, kNodeWholeTest,
        group("First", "FirstGrp", 1, kNodeTest, leaf("A", "AST", 2, kNodeTest, ScriptedTest<1>),
              leaf("B", "BST", 2, kNodeTest, ScriptedTest<2>, ScriptedTest<3>)),
        leaf("C", "CST", 1, kNodeTest, ScriptedTest<4>)));
    root->groups.push_back(group("Second", "SecondGrp", 0, kNodeTest,
                                 leaf("D", "DST", 1, kNodeTest, ScriptedTest<5>),
                                 leaf("E", "EST", 1, kNodeTest, ScriptedTest<6>)));
    std::vector<std::unique_ptr<cSelfTestGroup>> groups;
    for (auto& g : root->groups) groups.push_back(std::make_unique<cPlainSelfTestGroup>(std::move(g)));
    SetRoot(std::move(root));
    SetRootGroups(std::move(groups));
    ResetDefaultSelection();
    SetSelection(&GetDefaultSelection());
  }
  sSelfTestPath& ResetKeyTestSelection() override { return GetKeyTestSelection() = {0, 0}; }
  sSelfTestPath& ResetLedTestSelection() override { return GetLedTestSelection() = {0, 1}; }
  sSelfTestPath& ResetDefaultSelection() override { return GetDefaultSelection() = {1}; }
};

class SelfTestTest : public vantor::testing::TempRootTest {
 protected:
  SelfTestTest() {
    for (sScript& s : Scripts()) s = {};
    InstallSelfTestNeighbours(std::make_unique<cRecordingNeighbours>(&rec));
    mgr = std::make_unique<cTestMgr>();
    SetCurrentSelfTestMgr(mgr.get());
    plat::vfs::CreateDirectories(cSelfTestLog::kFolder);
    log = std::make_unique<cSelfTestLog>();
    SetCurrentSelfTestLog(log.get());
  }
  ~SelfTestTest() override {
    SetCurrentSelfTestLog(nullptr);
    SetCurrentSelfTestMgr(nullptr);
    log.reset();
    mgr.reset();
    InstallSelfTestNeighbours(nullptr);
  }
  // The lines of a log file (CR LF ends lines in the files).
  std::vector<std::string> FileLines(const std::string& name) {
    std::vector<std::string> lines;
    std::string text = root.ReadFile("drives/c/scope/selftest/" + name);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      at = end + 1;
    }
    return lines;
  }
  bool FileHas(const std::string& name, const std::string& part) {
    for (const std::string& l : FileLines(name))
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  sRecorder rec;
  std::unique_ptr<cTestMgr> mgr;
  std::unique_ptr<cSelfTestLog> log;
};

// Board memory as plain words; a stuck bit reads as set (or clear) at every address.
class cPlainWords : public cMonolWords {
 public:
  explicit cPlainWords(uint32_t len) : words(len) {}
  uint32_t Read(uint32_t i) override {
    ++reads;
    uint32_t v = i < words.size() ? words[i] : 0;
    return (v | stuckHigh) & ~stuckLow;
  }
  void Write(uint32_t i, uint32_t v) override {
    if (i == watch) ++watchWrites;
    touchedMask |= i;
    if (i < words.size()) words[i] = (words[i] & protect) | (v & ~protect);
  }
  std::vector<uint32_t> words;
  // Writes at the watched index; the OR of every index written.
  uint32_t watch = 0xFFFFFFFF;
  int32_t watchWrites = 0;
  uint32_t touchedMask = 0;
  int64_t reads = 0;
  uint32_t stuckHigh = 0, stuckLow = 0, protect = 0;
};

// A board whose timer counts down by one over each run (start to stop) or read while running;
// `stepEvery` > 1 slows it down to one count per that many runs; 0 stops it.
class cPlainBoard : public cMonolBoard {
 public:
  cPlainBoard()
      : bankA(kVideoRamWords), bankB(kVideoRamWords), nvsram(kSramWords), sram(kSramWords) {}
  cMonolWords& BankA() override { return bankA; }
  cMonolWords& BankB() override { return bankB; }
  cMonolWords& Nvsram() override { return nvsram; }
  cMonolWords& VideoSram() override { return sram; }
  void WriteControl(uint32_t v) override { control = v; }
  uint32_t ControlValue() override { return control; }
  // Status bit 3 follows control bit 7.
  uint32_t ReadStatus() override {
    uint32_t s = status;
    if (control & 0x80) s |= 0x8;
    return s;
  }
  void WriteDrawingMode(uint32_t) override {}
  void WriteZeroRegister(uint32_t) override {}
  void WriteMask(uint32_t m) override { bankA.protect = m; }
  void WriteSramAccess(uint8_t v) override { sramAccess = v; }
  uint8_t SramAccessShadow() override { return sramAccess; }
  void WriteOutputEnable(uint8_t v) override { output = v; }
  uint8_t OutputEnableShadow() override { return output; }
  uint8_t ReadRegA() override { return regA; }
  void WriteRegA(uint8_t v) override { regA = v; }
  uint8_t ReadRegB() override { return regB; }
  void WriteRegB(uint8_t v) override { regB = v; }
  uint32_t ReadBusy() override { return 0; }
  void TimerStop() override {
    if (running) Count();
    running = false;
  }
  void TimerStart() override { running = true; }
  void TimerLoad(uint32_t v) override { timer = v; }
  uint32_t TimerRead() override {
    if (running) Count();
    return timer;
  }
  // The memory test covers the first words only: the whole bank takes too long here.
  uint32_t VideoRamWords() override { return 0x4000; }
  void FlashWrite() override { ClearArea(640, 512); }
  void ClearArea(uint32_t columns, uint32_t rows) override {
    if ((bankA.protect & 0xFFFF) == 0xFFFF) return;  // every bit kept
    for (uint32_t x = 0; x < columns; ++x)
      for (uint32_t y = 0; y < rows; ++y) {
        uint32_t& w = bankA.words[x * 1024 + y];
        w &= bankA.protect;
      }
  }
  cPlainWords bankA, bankB, nvsram, sram;
  uint32_t control = 0x20, status = 0x80;
  uint8_t sramAccess = 0, output = 4, regA = 0x27, regB = 0x58;
  uint32_t timer = 12345;
  bool running = true;
  int32_t stepEvery = 1, runs = 0;

 private:
  void Count() {
    if (stepEvery == 0) return;
    if (++runs % stepEvery == 0) --timer;
  }
};

}  // namespace sttest
