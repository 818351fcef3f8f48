#include "sim/signals_conf.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/clock.h"
#include "sim/model_log.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "testing/temp_root.h"

namespace signals_conf_test {

using sim::eSignalKind;
using sim::ParseSignalsConf;
using sim::SignalSet;

TEST(SignalsConf, TheDefaultsAreTheInputsOfAnUntouchedBench) {
  const SignalSet d = sim::DefaultSignals();
  EXPECT_EQ(d[0].kind, eSignalKind::kSine);
  EXPECT_EQ(d[0].freq, 1e3);
  EXPECT_EQ(d[0].vpp, 1.0);
  EXPECT_EQ(d[1].kind, eSignalKind::kSquare);
  EXPECT_EQ(d[1].freq, 10e6);
  EXPECT_EQ(d[1].vpp, 0.8);
  for (size_t i : {size_t{2}, size_t{3}}) {
    EXPECT_EQ(d[i].kind, eSignalKind::kDc) << i;
    EXPECT_EQ(d[i].offset, 0.0) << i;
  }
}

TEST(SignalsConf, LinesSetTheirInputAndTheRestKeepTheirDefaults) {
  std::vector<std::string> errors;
  const SignalSet s = ParseSignalsConf(
      "# a bench\n"
      "ch2.kind = pulse   # trailing comment\n"
      "ch2.freq=2.5e6\n"
      "  ch2.duty = 0.3\r\n"
      "ch3.kind = noise\n"
      "ch3.noise = 0.01\n"
      "ch4.source_z = 50\n"
      "ch4.probe = 10\n"
      "\n",
      sim::DefaultSignals(), errors);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(s[0].kind, eSignalKind::kSine);
  EXPECT_EQ(s[1].kind, eSignalKind::kPulse);
  EXPECT_EQ(s[1].freq, 2.5e6);
  EXPECT_EQ(s[1].duty, 0.3);
  EXPECT_EQ(s[1].vpp, 0.8) << "what no line sets stays at the input's default";
  EXPECT_EQ(s[2].kind, eSignalKind::kNoise);
  EXPECT_EQ(s[2].noise, 0.01);
  EXPECT_EQ(s[3].sourceOhms, 50);
  EXPECT_EQ(s[3].probe, 10.0);
}

// A bad line names itself and leaves its input with the source it had; the other inputs take
// their lines.
TEST(SignalsConf, ABadLineKeepsItsInputsPreviousSource) {
  struct sCase {
    const char* line;
    const char* says;
  };
  const sCase cases[] = {
      {"ch1.kind = triangle", "unknown kind"},
      {"ch1.freq = -5", "outside"},
      {"ch1.freq = nan", "not a number"},
      {"ch1.freq = 0", "outside"},
      {"ch1.vpp = 1e6", "outside"},
      {"ch1.vpp = 3 V", "not a number"},
      {"ch1.offset = inf", "not a number"},
      {"ch1.duty = 1.5", "outside"},
      {"ch1.source_z = 25", "neither 0 nor 50"},
      {"ch1.source_z = 75", "outside"},
      {"ch1.probe = 0", "outside"},
      {"ch1.colour = red", "unknown setting"},
      {"ch1 kind sine", "no \"=\""},
  };
  SignalSet previous = sim::DefaultSignals();
  previous[0].kind = eSignalKind::kSquare;
  previous[0].freq = 123;
  for (const sCase& c : cases) {
    std::vector<std::string> errors;
    const std::string text = std::string("ch1.kind = dc\nch2.vpp = 0.5\n") + c.line + "\n";
    const SignalSet s = ParseSignalsConf(text, previous, errors);
    ASSERT_EQ(errors.size(), 1u) << c.line;
    EXPECT_NE(errors[0].find("signals.conf line 3: "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
    if (std::string(c.line).find('=') != std::string::npos) {
      EXPECT_EQ(s[0].kind, eSignalKind::kSquare) << c.line;
      EXPECT_EQ(s[0].freq, 123.0) << c.line;
    }
    EXPECT_EQ(s[1].vpp, 0.5) << c.line;
  }
}

TEST(SignalsConf, LinesNamingNoInputAreReported) {
  for (const char* line : {"ch5.kind = dc", "ch0.vpp = 1", "kind = dc", "chx.vpp = 1", ".vpp = 1"}) {
    std::vector<std::string> errors;
    const SignalSet s = ParseSignalsConf(line, sim::DefaultSignals(), errors);
    ASSERT_EQ(errors.size(), 1u) << line;
    EXPECT_NE(errors[0].find("names no input"), std::string::npos) << errors[0];
    EXPECT_EQ(s[0].kind, eSignalKind::kSine) << line;
  }
}

TEST(SignalsConf, SettingsDescribeThemselvesInTheFormTheyAreSetIn) {
  sim::sSignal s = sim::sSignal::Default(1);
  std::string error;
  ASSERT_TRUE(s.Set("duty", "0.25", error)) << error;
  const std::string text = s.Describe();
  EXPECT_NE(text.find("kind=square"), std::string::npos) << text;
  EXPECT_NE(text.find("freq=10000000"), std::string::npos) << text;
  EXPECT_NE(text.find("duty=0.25"), std::string::npos) << text;
  // Every word sets back what it describes.
  sim::sSignal back;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    const size_t eq = word.find('=');
    ASSERT_TRUE(back.Set(word.substr(0, eq), word.substr(eq + 1), error)) << word << ": " << error;
    at = end + 1;
  }
  EXPECT_EQ(back.Describe(), text);
}

// The file is read again when it changes: new lines take effect, a bad line keeps its input and
// is logged with its number, and a removed file leaves the defaults.
TEST(SignalsConf, TheSourceRereadsTheFileWhenItChanges) {
  vantor::testing::TempRoot root;
  sim::cModelLog log;
  sim::cSignalSampleSource source(nullptr, nullptr, 6e9, log);
  source.SetConfPath(root.Host("sim/signals.conf"));
  EXPECT_EQ(source.Signal(0).Describe(), sim::sSignal::Default(0).Describe()) << "no file yet";

  root.WriteFile("sim/signals.conf", "ch1.kind = dc\nch1.offset = 0.25\n");
  source.Refresh();
  EXPECT_EQ(source.Signal(0).kind, eSignalKind::kDc);
  EXPECT_EQ(source.Signal(0).offset, 0.25);

  root.WriteFile("sim/signals.conf", "ch1.kind = dc\nch1.offset = banana\nch2.vpp = 0.1\n");
  source.Refresh();
  EXPECT_EQ(source.Signal(0).offset, 0.25) << "ch1 keeps its source";
  EXPECT_EQ(source.Signal(1).vpp, 0.1);
  EXPECT_TRUE(log.Contains("signals.conf line 2: offset \"banana\" is not a number"));

  source.Refresh();
  EXPECT_EQ(log.Lines().size(), 1u) << "an unchanged file is not read again";

  // A file of junk: the first bad lines are named, the rest counted; a huge one is not read.
  log.Clear();
  std::string junk;
  for (int32_t i = 0; i < 100; ++i) junk += "\x01\xfe junk\n";
  root.WriteFile("sim/signals.conf", junk + "ch1.offset = 0.5\n");
  source.Refresh();
  EXPECT_EQ(source.Signal(0).offset, 0.5);
  EXPECT_EQ(log.Lines().size(), 21u);
  EXPECT_TRUE(log.Contains("signals.conf: 80 more bad lines"));
  root.WriteFile("sim/signals.conf", std::string(2 << 20, '#') + "\nch1.offset = 0.7\n");
  source.Refresh();
  EXPECT_EQ(source.Signal(0).offset, 0.5);
  EXPECT_TRUE(log.Contains("larger than 1 MiB"));

  std::filesystem::remove(root.Host("sim/signals.conf"));
  source.Refresh();
  EXPECT_EQ(source.Signal(0).Describe(), sim::sSignal::Default(0).Describe());
}

// Runs `look` on a thread of its own and waits for it under a watchdog that only ends a hung
// test: a reader stuck on what stands at the path cannot be stopped, so the test program ends.
void WithinWatchdog(const std::string& what, std::function<void()> look) {
  constexpr std::chrono::seconds kWatchdog{30};
  struct sDone {
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
  };
  auto state = std::make_shared<sDone>();
  std::thread([state, look = std::move(look)] {
    look();
    std::lock_guard<std::mutex> hold(state->lock);
    state->done = true;
    state->wake.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(state->lock);
  if (!state->wake.wait_for(hold, kWatchdog, [&] { return state->done; })) {
    ADD_FAILURE() << what << ": the look at the signals file never ended";
    std::fprintf(stderr, "%s: a reader is stuck for good; ending the test program\n", what.c_str());
    std::_Exit(1);
  }
}

// What is not a regular file is never read: a folder, a link to an endless device and a FIFO
// without a writer are named with the path, and the inputs keep their sources.
TEST(SignalsConf, WhatIsNotARegularFileIsNamedAndTheInputsKeepTheirSources) {
  struct sCase {
    const char* what;
    void (*make)(const std::string& path);
  };
  const sCase cases[] = {
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"a link to /dev/zero",
       [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    vantor::testing::TempRoot root;
    const std::string path = root.Host("sim/signals.conf");
    sim::cModelLog log;
    sim::cSignalSampleSource source(nullptr, nullptr, 6e9, log);
    root.WriteFile("sim/signals.conf", "ch1.kind = dc\nch1.offset = 0.25\n");
    source.SetConfPath(path);
    ASSERT_EQ(source.Signal(0).offset, 0.25);

    std::filesystem::remove(path);
    c.make(path);
    WithinWatchdog(c.what, [&] { source.Refresh(); });
    EXPECT_EQ(source.Signal(0).kind, eSignalKind::kDc);
    EXPECT_EQ(source.Signal(0).offset, 0.25);
    EXPECT_TRUE(log.Contains("signals.conf: " + path + ": not a regular file")) << log.Lines().back();

    // Named once; a regular file in its place is read again.
    WithinWatchdog(c.what, [&] { source.Refresh(); });
    EXPECT_EQ(log.Lines().size(), 1u);
    std::filesystem::remove(path);
    root.WriteFile("sim/signals.conf", "ch1.kind = dc\nch1.offset = 0.5\n");
    source.Refresh();
    EXPECT_EQ(source.Signal(0).offset, 0.5);
  }
}

// The device's start takes the file as it stands, and its clock looks at it again: a folder at
// the start and a FIFO put in its place while the clock runs change no input and stall nothing.
TEST(SignalsConf, TheDeviceLooksAtTheFileAtItsStartAndOnItsClock) {
  vantor::testing::TempRoot root;
  plat::clock::VirtualClock clock;
  std::string error;
  auto device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"}, {}, &error);
  ASSERT_TRUE(device) << error;
  const std::string path = root.Host("sim/signals.conf");
  std::filesystem::create_directories(path);
  WithinWatchdog("a folder at the start", [&] { device->Signals().SetConfPath(path); });
  EXPECT_EQ(device->Signals().Signal(0).Describe(), sim::sSignal::Default(0).Describe());
  EXPECT_TRUE(device->Acquisition().Log().Contains(path + ": not a regular file"));

  std::filesystem::remove(path);
  root.WriteFile("sim/signals.conf", "ch1.kind = dc\nch1.offset = 0.25\n");
  device->AdvanceClock(clock, 1);
  EXPECT_EQ(device->Signals().Signal(0).offset, 0.25) << "the clock's poll read the file";

  std::filesystem::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  WithinWatchdog("a FIFO on the clock", [&] { device->AdvanceClock(clock, 1); });
  EXPECT_EQ(device->Signals().Signal(0).offset, 0.25);
}

}  // namespace signals_conf_test
