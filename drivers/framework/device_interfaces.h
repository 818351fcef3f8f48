// Device interfaces of the stacks one Plug and Play manager runs: a started device switches its
// registered interface classes on, and every driver that asked to hear of a class is told of the
// arrival (and, when the device stops or goes, of the removal) with the kernel name of the device
// behind it. A registration may ask for the interfaces already on as well. Callbacks run on the
// announcing thread, one at a time; once Unregister returns, the registration's callback never
// runs again.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/framework/irp.h"

namespace kfw {

struct sInterfaceChange {
  bool arrival = false;    // else removal
  std::string classGuid;   // as the device registered it
  std::u16string deviceName;  // "\Device\..."
};

class DeviceInterfaces {
 public:
  using Callback = std::function<NTSTATUS(const sInterfaceChange& change)>;

  // Class GUIDs are compared without regard to case. With `existing`, arrivals of the interfaces
  // already on are delivered before this returns. The registration's id (never 0).
  uint64_t Register(std::string_view classGuid, bool existing, Callback callback);
  void Unregister(uint64_t id);
  // A device's interface went on (arrival) or off.
  void Announce(std::string_view classGuid, std::u16string_view deviceName, bool arrival);

 private:
  struct sEntry {
    uint64_t id;
    std::string classGuid;
    Callback callback;
  };
  struct sPresent {
    std::string classGuid;
    std::u16string deviceName;
  };
  void Deliver(const std::vector<uint64_t>& ids, const sInterfaceChange& change);

  std::recursive_mutex lock_;  // held while a callback runs
  std::vector<sEntry> entries_;
  std::vector<sPresent> present_;
  uint64_t nextId_ = 1;
};

bool SameInterfaceClass(std::string_view a, std::string_view b);

}  // namespace kfw
