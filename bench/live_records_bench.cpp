// Records per second of the running instrument on the simulated Velmar board, headless, in the
// program's own process: all four channels on (the simulated board's default signals) with
// 4001 points each. The baseline, measured in the same run on the same instrument, is the
// untouched start: the default setup (channel 1 alone, the default depth) after Run. Both run at
// the default timebase; each phase counts the records the board completes while the program's
// GUI thread pumps its messages, and the ratio is four channels over the baseline.
// A third benchmark counts the default setup's records on the simulated Tolvi board against
// the simulated Velmar board's, measured one after the other in this run.
// A second benchmark counts the records of the default setup at the fastest timebase (50 ps/div,
// where autoscale starts: the converters' path), against the same baseline.
// The four-channel phase also reports the CPU time every thread of the process spent per record
// (`cpu_ms_per_record_<thread>`; `gui` is the program's GUI thread, this program's main thread)
// and the GUI thread's share of one core (`gui_core_share`); both phases report the frames the
// simulated display board showed meanwhile (`display_frames_per_s`) and the records the
// acquisition cycles took (`taken_records_per_s`, beside the board's completed acquisitions).
// A screen is refreshed meanwhile as the desktop window refreshes it (a thread of its own,
// "screen", composing it at the window's frame period): the screen reads the board's picture on
// its own refresh, converting the columns drawn into since, and asks nothing of the acquisition.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "acquisition/acq_loop.h"
#include "app/app.h"
#include "bench/bench_root.h"
#include "platform/os/config.h"
#include "platform/ui/compositor.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/timebase.h"
#include "sim/display_controller.h"
#include "sim/registration.h"
#include "sim/scope_device.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRunKey = 48;
constexpr int32_t kChannels = 4;
constexpr int32_t kPoints = 4001;
constexpr int32_t kManualDepth = 0;  // the depth mode's "manual" entry
// Records counted in each phase, after the first records of a phase (the change settling) are let
// pass; a phase that gets no record within the watchdog fails the benchmark.
constexpr uint64_t kSettleRecords = 5;
constexpr uint64_t kCountedRecords = 200;
constexpr auto kWatchdog = std::chrono::seconds(120);
constexpr DWORD kPumpWaitMs = 5;
// The desktop window's frame period (about 30 frames a second).
constexpr auto kScreenFramePeriod = std::chrono::milliseconds(33);

// Composes the screen at the desktop window's frame period, from construction to destruction.
class cScreenRefresh {
 public:
  cScreenRefresh()
      : thread_([this] {
          pthread_setname_np(pthread_self(), "screen");
          std::unique_lock<std::mutex> hold(lock_);
          while (!stop_) {
            hold.unlock();
            ui::ComposeScreen();
            hold.lock();
            wake_.wait_for(hold, kScreenFramePeriod, [this] { return stop_; });
          }
        }) {}
  ~cScreenRefresh() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Records the acquisition cycles completed and handed to the display (an after-acquisition hook
// counts them): the board may complete acquisitions that a pause then drops.
std::atomic<uint64_t> g_taken{0};
int32_t CountTakenRecord() {
  g_taken.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// CPU seconds of this process's threads so far, summed by thread name (the main thread as "gui").
std::map<std::string, double> ThreadCpuSeconds() {
  std::map<std::string, double> cpu;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const std::string self = std::to_string(::getpid());
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return cpu;
  while (dirent* e = ::readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream stat(std::string("/proc/self/task/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string name = e->d_name == self ? "gui" : line.substr(open + 1, close - open - 1);
    for (char& c : name)
      if (c == ' ') c = '_';
    // After the name: state, then fields 4-13; utime and stime are fields 14 and 15.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) user = std::stod(field);
      if (i == 15) system = std::stod(field);
    }
    cpu[name] += (user + system) / tick;
  }
  ::closedir(tasks);
  return cpu;
}

class cLiveInstrument {
 public:
  // The simulated board's keys of platform.conf.
  bool Start(const char* board = "sim.board = velmar\nsim.model = 21\n") {
    std::ofstream(root_.Path() + "/platform.conf") << board;
    plat::config::Reload();
    std::string error;
    device_ = sim::RegisterScopeDevice(error);
    if (!device_) {
      std::fprintf(stderr, "no simulated device: %s\n", error.c_str());
      return false;
    }
    app_ = std::make_unique<CScopeApp>("");
    return app_->InitInstance();
  }
  ~cLiveInstrument() {
    if (takenHook_) RemoveAcqHook(takenHook_);
    if (app_) {
      ui::PostMessage(app_->GetMainWindow(), WM_CLOSE, 0, 0);
      app_->Run();
      app_.reset();
    }
    if (device_) sim::UnregisterScopeDevice();
  }

  bool Key(uint32_t word) { return device_->InjectKey(word); }
  // Counting the records the cycles take, from now on.
  void CountTaken() {
    if (!takenHook_) takenHook_ = AddAcqHook(CountTakenRecord);
  }
  uint64_t Completed() {
    std::lock_guard<std::mutex> hold(device_->Acquisition().Mutex());
    return device_->Acquisition().Completed();
  }
  // Dispatches the GUI thread's messages until `count` records have completed; the seconds that
  // took, or a negative number when the watchdog ended the wait.
  double PumpUntil(uint64_t count) {
    const auto start = Clock::now();
    MSG msg;
    while (Completed() < count) {
      if (Clock::now() - start > kWatchdog) return -1;
      while (ui::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ui::TranslateMessage(&msg);
        ui::DispatchMessage(&msg);
      }
      ui::MsgWaitForMultipleObjects({}, FALSE, kPumpWaitMs, QS_ALLINPUT);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Records per second over kCountedRecords, after kSettleRecords; negative on a time-out.
  // `cpu` (when given) receives each thread's CPU seconds over the counted records, `frames`
  // the display board's frames per second meanwhile.
  // `taken` the records per second the acquisition cycles took meanwhile.
  double RecordsPerSecond(std::map<std::string, double>* cpu = nullptr, double* frames = nullptr,
                          double* taken = nullptr) {
    if (PumpUntil(Completed() + kSettleRecords) < 0) return -1;
    const std::map<std::string, double> before = ThreadCpuSeconds();
    const uint64_t framesBefore = device_->DisplayController().Frames();
    const uint64_t takenBefore = g_taken.load();
    const double seconds = PumpUntil(Completed() + kCountedRecords);
    if (taken && seconds > 0) *taken = static_cast<double>(g_taken.load() - takenBefore) / seconds;
    if (frames && seconds > 0)
      *frames =
          static_cast<double>(device_->DisplayController().Frames() - framesBefore) / seconds;
    if (cpu) {
      *cpu = ThreadCpuSeconds();
      for (auto& [name, s] : *cpu) {
        const auto was = before.find(name);
        if (was != before.end()) s -= was->second;
      }
    }
    return seconds > 0 ? static_cast<double>(kCountedRecords) / seconds : -1;
  }

 private:
  cBenchRoot root_{cBenchRoot::kBecomeRoot};
  std::shared_ptr<sim::ScopeDevice> device_;
  std::unique_ptr<CScopeApp> app_;
  void* takenHook_ = nullptr;
};

// The records counted at `rate`, against the untouched start's `baseline`.
void ReportRates(benchmark::State& state, double rate, double baseline) {
  state.SetIterationTime(static_cast<double>(kCountedRecords) / rate);
  state.counters["records_per_s"] = rate;
  state.counters["baseline_records_per_s"] = baseline;
  state.counters["ratio"] = rate / baseline;
}

void BM_LiveRecordsFourChannels4001Points(benchmark::State& state) {
  cLiveInstrument live;
  if (!live.Start()) return state.SkipWithError("the instrument did not start");
  const cScreenRefresh screen;
  for (auto _ : state) {
    // The untouched start: the default setup, running.
    if (!live.Key(kRunKey)) return state.SkipWithError("the front panel took no key");
    const double baseline = live.RecordsPerSecond();
    if (baseline <= 0) return state.SkipWithError("no records in the default setup");
    // All four channels on, 4001 points each.
    for (int32_t n = 1; n < kChannels; ++n) SetControlIntById(ChannelGroup(n), kChDisplay, 1);
    SetControlIntById(kGroupAcquisition, kAcqDepthMode, kManualDepth);
    SetControlIntById(kGroupAcquisition, kAcqMemoryDepth, kPoints);
    if (!live.Key(kRunKey)) return state.SkipWithError("the front panel took no key");
    std::map<std::string, double> cpu;
    double frames = 0, taken = 0;
    live.CountTaken();
    const double rate = live.RecordsPerSecond(&cpu, &frames, &taken);
    if (rate <= 0) return state.SkipWithError("no records with four channels");
    ReportRates(state, rate, baseline);
    for (const auto& [name, seconds] : cpu)
      if (seconds > 0) state.counters["cpu_ms_per_record_" + name] = 1e3 * seconds / kCountedRecords;
    state.counters["gui_core_share"] = cpu["gui"] * rate / kCountedRecords;
    state.counters["display_frames_per_s"] = frames;
    state.counters["taken_records_per_s"] = taken;
    state.counters["points"] = GetControlInt(kGroupAcquisition, kAcqMemoryDepth);
    int32_t shown = 0;
    for (int32_t n = 0; n < kChannels; ++n) shown += GetControlInt(ChannelGroup(n), kChDisplay);
    state.counters["channels"] = shown;
  }
}

void BM_LiveRecordsFastestTimebase(benchmark::State& state) {
  constexpr int32_t kLastControlGroup = 44;
  cLiveInstrument live;
  if (!live.Start()) return state.SkipWithError("the instrument did not start");
  const cScreenRefresh screen;
  for (auto _ : state) {
    if (!live.Key(kRunKey)) return state.SkipWithError("the front panel took no key");
    const double baseline = live.RecordsPerSecond();
    if (baseline <= 0) return state.SkipWithError("no records in the default setup");
    // As autoscale sets it: the scale control at its minimum, then the update pass.
    SetControlToMin(FindControl(kGroupTimebase, kTbScale));
    UpdateControls(0, kLastControlGroup);
    if (!live.Key(kRunKey)) return state.SkipWithError("the front panel took no key");
    double frames = 0, taken = 0;
    live.CountTaken();
    const double rate = live.RecordsPerSecond(nullptr, &frames, &taken);
    if (rate <= 0) return state.SkipWithError("no records at the fastest timebase");
    ReportRates(state, rate, baseline);
    state.counters["display_frames_per_s"] = frames;
    state.counters["taken_records_per_s"] = taken;
    state.counters["seconds_per_div"] = GetControlDouble(kGroupTimebase, kTbScale);
  }
}

// The default setup's records on the simulated Tolvi board (model 25) against the simulated
// Velmar board's (model 21), both measured here, one instrument after the other.
void BM_LiveRecordsTolviBoard(benchmark::State& state) {
  for (auto _ : state) {
    double rates[2] = {};
    const char* const boards[2] = {"sim.board = velmar\nsim.model = 21\n",
                                   "sim.board = tolvi\nsim.model = 25\n"};
    for (int32_t b = 0; b < 2; ++b) {
      cLiveInstrument live;
      if (!live.Start(boards[b])) return state.SkipWithError("the instrument did not start");
      const cScreenRefresh screen;
      if (!live.Key(kRunKey)) return state.SkipWithError("the front panel took no key");
      rates[b] = live.RecordsPerSecond();
      if (rates[b] <= 0) return state.SkipWithError("no records in the default setup");
    }
    ReportRates(state, rates[1], rates[0]);
  }
}

}  // namespace

BENCHMARK(BM_LiveRecordsTolviBoard)->Iterations(1)->UseManualTime();
BENCHMARK(BM_LiveRecordsFourChannels4001Points)->Iterations(1)->UseManualTime();
BENCHMARK(BM_LiveRecordsFastestTimebase)->Iterations(1)->UseManualTime();
BENCHMARK_MAIN();
