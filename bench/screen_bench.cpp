// Full-screen frames composed and presented per second: headless (compose the 640x480 screen
// over a full-screen window, with the overlay merged) and, where Xvfb exists, through the X11
// presenter on a private Xvfb. The baseline, measured in the same run, is a plain copy of one
// frame's bytes; the ratio says how many plain frame copies one presented frame costs.
// The desktop window's cost: the presenting thread's CPU at the window's frame rate, with a
// trace that moves every frame (acquiring) and with a screen at rest (stopped), beside the same
// two for the headless screen.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/compositor.h"
#include "platform/ui/paint.h"
#include "platform/ui/presenter.h"
#include "platform/ui/window.h"
#include "platform/ui/x11_presenter.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 200;
constexpr int kWatchdogMs = 20000;

class FullScreenOverlay : public ui::OverlaySource {
 public:
  bool CopyOverlay(gfx::Surface& into) override {
    into.Fill(RGB(0, 0, 255));
    return true;
  }
};

// A trace that moves one step a frame over the overlay, as an acquisition's record does.
class MovingTrace : public ui::OverlaySource {
 public:
  bool CopyOverlay(gfx::Surface& into) override {
    into.Fill(RGB(0, 0, 0));
    ++step_;
    for (int x = 0; x < 640; ++x) into.SetPixel(x, 200 + ((x + step_) / 20) % 2 * 40, RGB(255, 255, 0));
    return true;
  }

 private:
  int step_ = 0;
};

LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return ui::DefWindowProc(h, m, w, l); }

// A full-screen window with a painted scene, half of it in the key colour.
HWND Scene() {
  WNDCLASS wc{};
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = "BenchScene";
  ui::RegisterClass(wc);
  HWND h = ui::CreateWindowEx(0, "BenchScene", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                              nullptr, nullptr, nullptr, nullptr);
  HDC dc = ui::GetDC(h);
  dc->FillSolidRect(RECT{0, 0, 640, 480}, RGB(30, 30, 30));
  dc->FillSolidRect(RECT{0, 28, 632, 395}, ui::kOverlayKey);
  ui::ReleaseDC(h, dc);
  ui::SetOverlaySource(std::make_shared<FullScreenOverlay>());
  return h;
}

double PlainCopySeconds() {
  std::vector<uint8_t> a(640 * 480 * 3, 1), b(a.size());
  const auto start = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / kFrames;
}

void Report(benchmark::State& state, double perFrame) {
  const double baseline = PlainCopySeconds();
  state.counters["frames_per_s"] = 1.0 / perFrame;
  state.counters["baseline_copies_per_s"] = 1.0 / baseline;
  state.counters["ratio_to_copy"] = perFrame / baseline;
}

void BM_HeadlessFrames(benchmark::State& state) {
  HWND h = Scene();
  ui::HeadlessPresenter presenter;
  double total = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(&presenter.PresentFrame());
    total += std::chrono::duration<double>(Clock::now() - start).count();
    frames += kFrames;
  }
  Report(state, total / static_cast<double>(frames));
  ui::DestroyWindow(h);
}
BENCHMARK(BM_HeadlessFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// A private Xvfb for the presenter, stopped when it goes (after the presenter that uses it).
class XvfbServer {
 public:
  ~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  // The presenter on the server; null with the reason in *error.
  std::unique_ptr<ui::X11Presenter> Start(std::string* error) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return Fail(error, "Xvfb is not installed");
    int fds[2];
    if (pipe(fds) != 0) return Fail(error, "no pipe");
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                          "640x480x24", "-nolisten", "tcp", nullptr};
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
      close(fds[0]);
      close(fds[1]);
      return Fail(error, "Xvfb could not be started");
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, kWatchdogMs) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return Fail(error, "no Xvfb display");
    auto presenter = ui::X11Presenter::Open((":" + number).c_str(), error);
    return presenter ? std::move(presenter) : Fail(error, "no Xvfb display");
  }

 private:
  static std::unique_ptr<ui::X11Presenter> Fail(std::string* error, const char* why) {
    *error = why;
    return nullptr;
  }
  pid_t pid_ = -1;
};

void BM_XvfbFrames(benchmark::State& state) {
  XvfbServer server;
  std::string error;
  auto presenter = server.Start(&error);
  if (!presenter) return state.SkipWithError(error.c_str());
  HWND h = Scene();
  double total = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(&presenter->PresentFrame());
    total += std::chrono::duration<double>(Clock::now() - start).count();
    frames += kFrames;
  }
  Report(state, total / static_cast<double>(frames));
  ui::DestroyWindow(h);
}
BENCHMARK(BM_XvfbFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

// The desktop window shows a frame this often (its host's frame period, 33 ms).
constexpr double kWindowFramesPerSecond = 30.0;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The presenting thread's share of a core at the window's frame rate.
void ReportCores(benchmark::State& state, ui::Presenter& presenter, bool moving) {
  if (moving) ui::SetOverlaySource(std::make_shared<MovingTrace>());
  double cpu = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < kFrames; ++i) benchmark::DoNotOptimize(&presenter.PresentFrame());
    cpu += ThreadCpuSeconds() - start;
    frames += kFrames;
  }
  state.counters["gui_thread_cores"] = cpu / static_cast<double>(frames) * kWindowFramesPerSecond;
  ui::SetOverlaySource(std::make_shared<FullScreenOverlay>());
}

void BM_HeadlessThreadCost(benchmark::State& state) {
  HWND h = Scene();
  ui::HeadlessPresenter presenter;
  ReportCores(state, presenter, state.range(0) != 0);
  ui::DestroyWindow(h);
}
BENCHMARK(BM_HeadlessThreadCost)->ArgName("acquiring")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DesktopThreadCost(benchmark::State& state) {
  XvfbServer server;
  std::string error;
  auto presenter = server.Start(&error);
  if (!presenter) return state.SkipWithError(error.c_str());
  HWND h = Scene();
  ReportCores(state, *presenter, state.range(0) != 0);
  ui::DestroyWindow(h);
}
BENCHMARK(BM_DesktopThreadCost)->ArgName("acquiring")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
