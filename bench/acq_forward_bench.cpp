// IOCTL_ACQ_POP_KEY through the scope device, which hands it on to the acquisition board's driver
// (the request rebuilt, sent down and waited for), against the same request answered by a plain
// seam device from its own queue, measured in the same run (each iteration pops one word of
// each; the words are queued outside the timing). Beside them, the same request sent straight to
// the board driver's own device: one pass through the driver framework where the forwarded
// request makes two (the scope driver's and the board driver's).
//
// Counters: mean nanoseconds of the three, the forwarded request's ratio to the plain one (the
// target is 2) and the direct request's (one pass), and what the scope driver's pass adds
// (forwarded - direct).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>

#include "drivers/scope_ioctl.h"
#include "platform/device/device.h"
#include "platform/os/sync.h"
#include "sim/scope_device.h"

namespace {

constexpr uint32_t kWord = 0x10C;
constexpr const char* kPlainName = "\\\\.\\BenchPlainKeys0";
constexpr const char* kBoardDriverName = "\\\\.\\Velmacq0";

class PlainKeys : public plat::device::Device {
 public:
  std::deque<uint32_t> words;
  DWORD Control(plat::device::File&, DWORD code, std::span<const std::byte>,
                std::span<std::byte> out, DWORD& returned) override {
    if (code != IOCTL_ACQ_POP_KEY || out.size() < 4 || words.empty())
      return ERROR_INVALID_PARAMETER;
    std::memcpy(out.data(), &words.front(), 4);
    words.pop_front();
    returned = 4;
    return ERROR_SUCCESS;
  }
};

double Nanoseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::nano>(d).count();
}

void BM_PopKeyForwardedToTheBoardDriver(benchmark::State& state) {
  auto device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
  auto plainDevice = std::make_shared<PlainKeys>();
  if (!device || !plat::device::Register(kScopeDeviceName, device) ||
      !plat::device::Register(kPlainName, plainDevice))
    return state.SkipWithError("no device");
  auto scope = plat::device::Open(kScopeDeviceName);
  auto plain = plat::device::Open(kPlainName);
  auto board = plat::device::Open(kBoardDriverName);
  const auto timerEvent = plat::Event::Create(false, false);
  const auto keyEvent = plat::Event::Create(false, false);
  const uint32_t events[2] = {plat::device::EventHandleValue(timerEvent),
                              plat::device::EventHandleValue(keyEvent)};
  DWORD got = 0;
  if (!scope || !plain || !board ||
      !plat::device::Control(scope, IOCTL_ACQ_SET_EVENTS, events, sizeof events, nullptr, 0,
                             &got) ||
      !plat::device::Control(scope, IOCTL_SCOPE_START_ALL, nullptr, 0, nullptr, 0, &got))
    return state.SkipWithError("no device");
  double forwardedNs = 0, plainNs = 0, directNs = 0;
  uint32_t out = 0;
  int64_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    device->InjectKey(kWord);
    device->InjectKey(kWord);
    plainDevice->words.push_back(kWord);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const bool a = plat::device::Control(scope, IOCTL_ACQ_POP_KEY, nullptr, 0, &out, 4, &got);
    const auto t1 = std::chrono::steady_clock::now();
    const bool b = plat::device::Control(plain, IOCTL_ACQ_POP_KEY, nullptr, 0, &out, 4, &got);
    const auto t2 = std::chrono::steady_clock::now();
    const bool c = plat::device::Control(board, IOCTL_ACQ_POP_KEY, nullptr, 0, &out, 4, &got);
    const auto t3 = std::chrono::steady_clock::now();
    if (!a || !b || !c) return state.SkipWithError("request failed");
    forwardedNs += Nanoseconds(t1 - t0);
    plainNs += Nanoseconds(t2 - t1);
    directNs += Nanoseconds(t3 - t2);
    ++n;
  }
  plat::device::Close(scope);
  plat::device::Close(plain);
  plat::device::Close(board);
  plat::device::Unregister(kScopeDeviceName);
  plat::device::Unregister(kPlainName);
  if (n == 0) return;
  state.counters["forwarded_ns"] = forwardedNs / n;
  state.counters["plain_ns"] = plainNs / n;
  state.counters["direct_ns"] = directNs / n;
  state.counters["ratio"] = forwardedNs / plainNs;
  state.counters["direct_ratio"] = directNs / plainNs;
  state.counters["scope_pass_ns"] = (forwardedNs - directNs) / n;
}
BENCHMARK(BM_PopKeyForwardedToTheBoardDriver)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
