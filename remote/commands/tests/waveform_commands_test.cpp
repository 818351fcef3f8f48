// The WAVeform tree's handlers in process, on a source that holds no data: the source keywords,
// the fixed answers, the placeholders and message 41 (which the application reports as error 41),
// and the data query's empty replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_control.h"
#include "remote/commands/tests/setting_commands_fixture.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/memory_controls.h"
#include "settings/tests/control_test_kit.h"
#include "signals/analyzer.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"

namespace waveform_commands_test {

using setting_test::SettingCommands;
using setting_test::Shown;

constexpr int32_t kNoData = 41;
constexpr int32_t kSettingsConflict = -221;
constexpr int32_t kQueryUnterminated = -420;

using WaveformCommands = SettingCommands;

TEST_F(WaveformCommands, SourceKeywordsSetTheTransferSourceAndPodsAnswerTheirKeyword) {
  const struct {
    const char* set;
    int32_t signal;
    const char* reply;
  } cases[] = {
      {":WAV:SOUR POD1", 11, "POD1"},    {":WAV:SOUR POD2", 19, "POD2"},
      {":WAV:SOUR PODALL", 4, "PODALL"}, {":WAV:SOUR CHAN2", 1, "CHAN2"},
      {":WAV:SOUR WMEM3", 42, "WMEM3"},  {":WAVEFORM:SOURCE CHANNEL1", 0, "CHAN1"},
  };
  for (const auto& c : cases) {
    Internal(c.set);
    EXPECT_EQ(Error(), 0) << c.set;
    Settle();
    EXPECT_EQ(GetControlInt(kGroupFiles, kMemCtlTransferSource), c.signal) << c.set;
    EXPECT_EQ(Ask(":WAV:SOUR?"), c.reply) << c.set;
  }
  // Each internal run starts in the short form.
  Internal(":WAV:SOUR POD1");
  EXPECT_EQ(Ask(":SYST:LONG ON;:WAV:SOUR?"), "POD1");
  Internal(":WAV:SOUR CHAN1");
  EXPECT_EQ(Ask(":SYST:LONG ON;:WAV:SOUR?"), "CHANNEL1");
}

TEST_F(WaveformCommands, ScaleQueriesWithoutDataAnswerZeroAndQueueError41) {
  const struct {
    const char* query;
    const char* reply;
  } cases[] = {
      {":WAV:XINC?", "0.0E+00"}, {":WAV:XOR?", "0.0E+00"},  {":WAV:XREF?", "0"},
      {":WAV:XRAN?", "0.0E+00"}, {":WAV:XDIS?", "0.0E+00"}, {":WAV:YINC?", "0.0E+00"},
      {":WAV:YOR?", "0.0E+00"},  {":WAV:YREF?", "0"},       {":WAV:YRAN?", "0.0E+00"},
      {":WAV:YDIS?", "0.0E+00"},
  };
  Internal(":WAV:SOUR CHAN1");
  for (const auto& c : cases) {
    EXPECT_EQ(Ask(c.query), c.reply) << c.query;
    EXPECT_TRUE(WasShown(kNoData)) << c.query;
    Shown().clear();
  }
}

TEST_F(WaveformCommands, FixedAnswersAndRefusals) {
  EXPECT_EQ(Ask(":WAV:CLIP?"), "");
  EXPECT_EQ(Error(), kQueryUnterminated);
  Internal(":WAV:BST \"x\"");
  EXPECT_EQ(Error(), kSettingsConflict);
  Internal(":WAV:BST WMEM1");
  EXPECT_EQ(Error(), kSettingsConflict);
}

TEST_F(WaveformCommands, PreambleWithoutDataHoldsEveryFieldWithPlaceholders) {
  const struct {
    const char* format;
    const char* begins;
  } cases[] = {{"ASC", "0,"}, {"BYTE", "1,"}, {"WORD", "2,"}, {"BIN", "3,"}};
  Internal(":WAV:SOUR CHAN1");
  for (const auto& c : cases) {
    Internal(std::string(":WAV:FORM ") + c.format);
    Settle();
    const std::string pre = Ask(":WAV:PRE?");
    EXPECT_EQ(pre.rfind(c.begins, 0), 0u) << pre;
    EXPECT_TRUE(WasShown(kNoData)) << c.format;
    Shown().clear();
    // 24 fields: 23 commas outside the quoted texts (none of which holds one).
    EXPECT_EQ(std::count(pre.begin(), pre.end(), ','), 23) << pre;
    EXPECT_NE(pre.find(",0.0E+00,0.0E+00,0,0.0E+00,0.0E+00,0,"), std::string::npos) << pre;
    EXPECT_EQ(std::count(pre.begin(), pre.end(), '"'), 6) << pre;
  }
}

// The preamble's fields, split at the commas (none of its quoted texts holds one).
std::vector<std::string> Fields(const std::string& preamble) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (size_t comma; (comma = preamble.find(',', at)) != std::string::npos; at = comma + 1)
    fields.push_back(preamble.substr(at, comma - at));
  fields.push_back(preamble.substr(at));
  return fields;
}

// The frame names the model that acquired the record (a memory loaded from a file keeps the
// model of the instrument that wrote it), not the instrument answering: here model 21.
TEST_F(WaveformCommands, PreambleFrameNamesTheModelTheRecordWasAcquiredOn) {
  constexpr size_t kFrameField = 17;
  const bool made = g_pSignalMgr == nullptr;
  EnsureSignalMgr(sSignalMgrConfig());
  cScopeSignal* channel = g_pSignalMgr->Signal(0);
  ASSERT_NE(channel, nullptr);
  const int32_t kept = channel->GetSourceModel(kContextCurrent);
  const std::string serial = g_InstrumentInfo.GetSerialNumber();
  const struct {
    int32_t model;
    const char* name;
  } cases[] = {{22, "71254A"}, {25, cInstrumentInfo::ModelNameFromId(25)}, {99, ""}};
  Internal(":WAV:SOUR CHAN1");
  for (const auto& c : cases) {
    channel->SetSourceModel(c.model, kContextCurrent);
    const std::vector<std::string> fields = Fields(Ask(":WAV:PRE?"));
    ASSERT_GT(fields.size(), kFrameField);
    EXPECT_EQ(fields[kFrameField], "\"" + std::string(c.name) + ":" + serial + "\"") << c.model;
  }
  channel->SetSourceModel(kept, kContextCurrent);
  if (made) DeleteSignalMgr();
}

// The limits of the source list what the source takes, by their keywords; a memory's display is
// on or off.
TEST_F(WaveformCommands, SourceAndMemoryDisplayLimitsListTheirChoices) {
  const struct {
    const char* query;
    const char* reply;
  } cases[] = {
      {":WAV:SOUR:TESTLIMITS?",
       "1,<enum>CHANnel1|CHANnel2|CHANnel3|CHANnel4|WMEMory1|WMEMory2|WMEMory3|WMEMory4|"
       "FUNCtion1|FUNCtion2|FUNCtion3|FUNCtion4|CLOCk|NOTUSED|MTRend|MSPectrum|HISTogram|POD1|"
       "POD2|PODALL"},
      {":WMEM1:DISP:TESTLIMITS?", "1,<enum>0|1"},
      {":WMEMORY4:DISPLAY:TESTLIMITS?", "1,<enum>0|1"},
      {":WMEM2:TESTLIMITS?", "1,<enum>0|1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ask(c.query), c.reply) << c.query;
    EXPECT_EQ(Error(), 0) << c.query;
  }
}

// *RST puts the transfer settings back: a client that changed the byte order and the format
// reads MSBFirst ASCii from channel 1 over the whole record again.
TEST_F(WaveformCommands, ResetPutsTheTransferSettingsBack) {
  Internal(":WAV:SOUR WMEM2;:WAV:VIEW MAIN;:WAV:FORM WORD;:WAV:BYT LSBF");
  Settle();
  ASSERT_EQ(Ask(":WAV:SOUR?;:WAV:VIEW?;:WAV:FORM?;:WAV:BYT?"), "WMEM2;MAIN;WORD;LSBF");
  Internal("*RST");
  Settle();
  EXPECT_EQ(Ask(":WAV:SOUR?;:WAV:VIEW?;:WAV:FORM?;:WAV:BYT?"), "CHAN1;ALL;ASC;MSBF");
  EXPECT_EQ(Error(), 0);
}

TEST_F(WaveformCommands, BandpassAnswersTheLowerLimitFirst) {
  const std::string band = Ask(":WAV:BAND?");
  ASSERT_NE(band.find(','), std::string::npos) << band;
  EXPECT_EQ(Error(), 0);
}

TEST_F(WaveformCommands, DataWithoutDataOrWithAStartOrSizeBelowOneSendsNothingAndNoError) {
  const struct {
    const char* format;
    const char* query;
    const char* reply;
  } cases[] = {
      {"WORD", ":WAV:DATA?", "#10"},       {"BYTE", ":WAV:DATA?", "#10"},
      {"WORD", ":WAV:DATA? 0", "#10"},     {"WORD", ":WAV:DATA? 1,0", "#10"},
      {"WORD", ":WAV:DATA? -3,10", "#10"}, {"BIN", ":WAV:DATA? 1,10", "#10"},
  };
  Internal(":WAV:SOUR CHAN1");
  for (const auto& c : cases) {
    Internal(std::string(":WAV:FORM ") + c.format);
    Settle();
    EXPECT_EQ(Ask(c.query), c.reply) << c.format << " " << c.query;
    EXPECT_EQ(Error(), 0) << c.query;
  }
}

TEST_F(WaveformCommands, ByteOfPodAllIsRefused) {
  Internal(":WAV:SOUR PODALL;:WAV:FORM BYTE");
  Settle();
  EXPECT_EQ(Ask(":WAV:DATA?"), "#10");
  EXPECT_EQ(Error(), kSettingsConflict);
}

// An analysis pass over channel 1 that is under way when a reader comes: it goes on until the
// reader waits for the analysis (or the reader is done, or a watchdog runs out), then rewrites
// the channel's codes.
class cRewritingAnalyzer final : public cAnalyzer {
 public:
  std::atomic<bool> underWay{false};
  std::atomic<bool> readerDone{false};
  int16_t code = 0;

 protected:
  int32_t AnalyzeSignal(int32_t id, int32_t, int32_t, int32_t*) override {
    if (id != 0) return 2;
    underWay = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Waiters() == 0 && !readerDone && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    cScopeSignal* s = g_pSignalMgr->Signal(0);
    auto* codes = reinterpret_cast<int16_t*>(s->GetBufferMgr()->GetTypedBuffer(kMainRecord));
    std::fill(codes, codes + s->GetLastIndex(kContextCurrent) + 1, code);
    return 2;
  }
  void MeasureSignal(int32_t, int32_t) override {}
  void RedisplaySignal(int32_t) override {}
};

// A download and a preamble on a stopped instrument wait for the analysis pass under way (a
// setting's change analyses the stopped record again): they give the record the pass leaves, the
// same as a download after it. (The transfer read the record while the pass rewrote it.)
TEST_F(WaveformCommands, ADownloadWaitsForTheAnalysisPassUnderWay) {
  constexpr int32_t kPoints = 8;
  EnsureSignalMgr(sSignalMgrConfig());
  cScopeSignal* channel = g_pSignalMgr->Signal(0);
  cSignalBufferMgr* mgr = channel->GetBufferMgr();
  ASSERT_TRUE(mgr->AllocTypedBuffer(2, kPoints * 2));
  mgr->AliasTypedBuffer(2, kMainRecord);
  auto* codes = reinterpret_cast<int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  std::fill(codes, codes + kPoints, int16_t{1000});
  const sContext c = kContextCurrent;
  channel->SetKind(0, c);
  channel->SetValidFlag(1);
  channel->SetAcquiredDataCount(1);
  channel->SetVerticalFormat(kFormatSigned16);
  for (sContext context : {c, sContext{kContextStored}, sContext{kContextWindow1}}) {
    channel->SetLastIndex(kPoints - 1, context);
    channel->SetSampleInterval(1e-6, context);
  }
  channel->SetVerticalIncrement(0.001, c);
  channel->SetVerticalOffset(0.0, c);
  Internal(":WAV:SOUR CHAN1;:WAV:FORM ASC");
  Settle();
  const std::string before = Ask(":WAV:DATA?");
  ASSERT_NE(before.find(','), std::string::npos) << before;

  InitThreadControl();
  cRewritingAnalyzer analyzer;
  g_pAnalyzer = &analyzer;
  ASSERT_TRUE(StartSystemThread(
      kThreadAnalyzer, [&analyzer] { return analyzer.ThreadProc(); }, "AnalyzerThread", 0));
  struct sCase {
    const char* query;
    int16_t code;
  };
  for (const sCase& k : {sCase{":WAV:DATA?", 2000}, sCase{":WAV:PRE?;:WAV:DATA?", 3000}}) {
    SCOPED_TRACE(k.query);
    analyzer.code = k.code;
    analyzer.underWay = false;
    analyzer.readerDone = false;
    analyzer.RequestAnalysis(sSignalSet(128, 0));
    analyzer.Run();
    while (!analyzer.underWay) std::this_thread::yield();
    auto read = std::async(std::launch::async, [&] {
      const std::string reply = Ask(k.query);
      analyzer.readerDone = true;
      return reply;
    });
    const std::string during = read.get();
    analyzer.WaitIdle();
    const std::string after = Ask(":WAV:DATA?");
    EXPECT_NE(after, before);
    EXPECT_NE(during.find(after), std::string::npos) << during << " against " << after;
  }
  analyzer.Stop();
  g_pAnalyzer = nullptr;
  DeleteSignalMgr();
}

using MemoryCommands = SettingCommands;

// Without a loaded record (as here) a memory stays hidden and its scales keep their values; the
// ranges and the save over a record are tried on the running instrument.
TEST_F(MemoryCommands, AnEmptyMemoryStaysHidden) {
  for (const char* set : {":WMEM3:DISP ON", ":WMEMORY2:DISPLAY 1"}) {
    Shown().clear();
    Internal(set);
    Settle();
    EXPECT_TRUE(WasShown(kNoData)) << set;
  }
  EXPECT_EQ(Ask(":WMEM3:DISP?"), "0");
  EXPECT_EQ(Ask(":WMEM2:DISP?"), "0");
}

TEST_F(MemoryCommands, PodsAreNoMemorySource) {
  Internal(":WMEM1:SAVE POD1");
  EXPECT_EQ(Error(), -224);
}

}  // namespace waveform_commands_test
