// Between the device registry and the mapping table; not for the instrument's code.
#pragma once
#include <cstdint>
#include <mutex>

#include "platform/device/device.h"

namespace plat::device {

struct File::State {
  std::mutex lock;
  bool closeRequested = false;  // no new request is accepted
  bool finished = false;        // the device's Close has run (or the open was refused)
  uint32_t active = 0;          // requests running now
};

namespace detail {
// Removes every mapping made for the file with this id (its handle is closed).
void UnmapAllOf(uint64_t fileId);
}  // namespace detail

}  // namespace plat::device
