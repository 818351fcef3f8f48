// A 4-byte device control through the driver framework: the device seam, the seam port, the
// Plug and Play gate and the device's handler, against the same request to a plain seam device
// measured in the same run (each iteration does one of each).
//
// Counters: mean nanoseconds of both and their ratio (framework / plain); the target is 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "drivers/framework/kpnp_device.h"
#include "platform/device/device.h"

namespace {

using namespace kfw;

constexpr uint32_t kEchoCode = 0x222004;

// Both devices run this same step, so the measured difference comes from the path to the handler.
// It reads four bytes through memcpy, which needs no alignment; callers check the length first.
// The sum wraps, so 0xFFFFFFFF gives 0.
uint32_t Echo(const std::byte* in) {
  uint32_t v;
  std::memcpy(&v, in, sizeof v);
  return v + 1;
}

// Stands below EchoDevice as its lower device and completes whatever request reaches it with
// success, with no hardware behind it.
class BenchBus : public DeviceObject {
 public:
  NTSTATUS Dispatch(IRP* irp) override { return CompleteIrp(irp, STATUS_SUCCESS); }
};

class EchoDevice : public KPnpDevice {
 public:
  explicit EchoDevice(DeviceObject* pdo) : KPnpDevice(pdo, u"BenchEcho0", FILE_DEVICE_UNKNOWN, u"BenchEcho0") {}
  NTSTATUS Create(KIrp irp) override { return Complete(irp, STATUS_SUCCESS); }
  NTSTATUS Close(KIrp irp) override { return Complete(irp, STATUS_SUCCESS); }
  NTSTATUS CleanUp(KIrp irp) override { return Complete(irp, STATUS_SUCCESS); }
  // Input and output share SystemBuffer, so the value is read out before the result overwrites it:
  // 1 comes in, 2 goes back, and the third argument of Complete reports 4 bytes.
  NTSTATUS DeviceControl(KIrp irp) override {
    if (irp->InputLength < 4 || irp->OutputLength < 4) return Complete(irp, STATUS_INVALID_PARAMETER);
    uint32_t v = Echo(irp->SystemBuffer.data());
    std::memcpy(irp->SystemBuffer.data(), &v, sizeof v);
    return Complete(irp, STATUS_SUCCESS, sizeof v);
  }
};

class PlainEcho : public plat::device::Device {
 public:
  // Same length check and echo as EchoDevice, but with separate input and output spans; the
  // returned count is set only on success.
  DWORD Control(plat::device::File&, DWORD, std::span<const std::byte> in, std::span<std::byte> out,
                DWORD& returned) override {
    if (in.size() < 4 || out.size() < 4) return ERROR_INVALID_PARAMETER;
    uint32_t v = Echo(in.data());
    std::memcpy(out.data(), &v, sizeof v);
    returned = sizeof v;
    return ERROR_SUCCESS;
  }
};

double Nanoseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::nano>(d).count();
}

void BM_DeviceControlRoundTrip(benchmark::State& state) {
  BenchBus bus;
  auto* dev = new EchoDevice(&bus);
  IRP start;
  start.MajorFunction = IRP_MJ_PNP;
  start.MinorFunction = IRP_MN_START_DEVICE;
  // The start request goes down before the device is opened and timed, so the controls meet a
  // started device.
  IoCallDriver(dev, &start);
  plat::device::Register("\\\\.\\BenchPlain0", std::make_shared<PlainEcho>());
  auto framework = plat::device::Open("\\\\.\\BenchEcho0");
  auto plain = plat::device::Open("\\\\.\\BenchPlain0");
  if (framework == nullptr || plain == nullptr) return state.SkipWithError("no device");
  double frameworkNs = 0, plainNs = 0;
  uint32_t in = 1, out = 0;
  DWORD got = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // The middle clock reading ends one interval and begins the next, so each interval carries
    // about one clock read. The input stays 1 because the result goes to a separate variable.
    bool a = plat::device::Control(framework, kEchoCode, &in, 4, &out, 4, &got);
    auto t1 = std::chrono::steady_clock::now();
    bool b = plat::device::Control(plain, kEchoCode, &in, 4, &out, 4, &got);
    auto t2 = std::chrono::steady_clock::now();
    if (!a || !b) return state.SkipWithError("request failed");
    frameworkNs += Nanoseconds(t1 - t0);
    plainNs += Nanoseconds(t2 - t1);
    ++n;
  }
  // Both handles are closed before their devices are unregistered or removed.
  plat::device::Close(framework);
  plat::device::Close(plain);
  plat::device::Unregister("\\\\.\\BenchPlain0");
  IRP remove;
  remove.MajorFunction = IRP_MJ_PNP;
  remove.MinorFunction = IRP_MN_REMOVE_DEVICE;
  IoCallDriver(dev, &remove);
  // Placed after the teardown, so a run without passes still cleans up but skips the divisions by
  // n.
  if (n == 0) return;
  state.counters["framework_ns"] = frameworkNs / n;
  state.counters["plain_ns"] = plainNs / n;
  // The pass count cancels, so the totals give the ratio of the means: 300 ns against 200 ns is
  // 1.5.
  state.counters["ratio"] = frameworkNs / plainNs;
}
// The benchmark's own time column covers both requests and the clock reads; the counters separate
// them.
BENCHMARK(BM_DeviceControlRoundTrip)->Iterations(200000);

}  // namespace

BENCHMARK_MAIN();
