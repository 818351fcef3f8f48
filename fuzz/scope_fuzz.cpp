// Fuzz target: random requests to the simulated scope device "\\.\Scope0" and, through it, the
// acquisition board's and the memory controllers' drivers. Each input is a script of steps: a
// request with a code from the device's ranges (or any code), fuzzed sizes and bytes, or a
// handle closed and opened again (its mappings end with it).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "drivers/scope_ioctl.h"
#include "fuzz/byte_reader.h"
#include "platform/device/device.h"
#include "sim/scope_device.h"

namespace {

namespace dev = plat::device;

// The code ranges the device and the drivers behind it serve.
constexpr uint32_t kRanges[][2] = {
    {0x222000, 0x22202C}, {0x222280, 0x222294}, {0x222400, 0x22242C},
    {0x222800, 0x222844}, {0x223000, 0x223020}, {0x223400, 0x223420}};
constexpr size_t kRangeCount = sizeof kRanges / sizeof kRanges[0];
constexpr uint32_t kCodeStep = 4;
constexpr size_t kMaxBytes = 128;

enum Step : uint8_t { kRequest, kAnyCode, kReopen, kStepCount };

using Reader = cFuzzByteReader;

struct sRig {
  std::shared_ptr<sim::ScopeDevice> device;
  dev::FileHandle file;
  sRig() {
    device = sim::ScopeDevice::Create(sim::sSimConfig{"velmar", 21, 6, "SIM0000001"});
    if (device && dev::Register(kScopeDeviceName, device)) file = dev::Open(kScopeDeviceName);
  }
};

sRig& Rig() {
  static sRig rig;
  return rig;
}

void Request(sRig& rig, uint32_t code, Reader& r) {
  const size_t inSize = r.Byte() % (kMaxBytes + 1);
  const size_t outSize = r.Byte() % (kMaxBytes + 1);
  std::vector<uint8_t> in(inSize), out(outSize);
  for (auto& b : in) b = r.Byte();
  DWORD returned = 0;
  dev::Control(rig.file, code, in.empty() ? nullptr : in.data(), static_cast<DWORD>(in.size()),
               out.empty() ? nullptr : out.data(), static_cast<DWORD>(out.size()), &returned);
  if (returned > outSize) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sRig& rig = Rig();
  if (!rig.file) return 0;
  Reader r(data, size);
  while (r.More()) {
    switch (r.Byte() % kStepCount) {
      case kRequest: {
        const auto& range = kRanges[r.Byte() % kRangeCount];
        const uint32_t span = (range[1] - range[0]) / kCodeStep + 1;
        Request(rig, range[0] + (r.Byte() % span) * kCodeStep, r);
        break;
      }
      case kAnyCode:
        Request(rig, r.Word(), r);
        break;
      case kReopen:
        dev::Close(rig.file);
        rig.file = dev::Open(kScopeDeviceName);
        if (!rig.file) return 0;
        break;
      default:
        break;
    }
  }
  // Each input starts with a fresh handle, so that mappings do not pile up.
  dev::Close(rig.file);
  rig.file = dev::Open(kScopeDeviceName);
  return 0;
}
