/*
 * Keeps two lists under one recursive lock: who wants to hear of a class, and which interfaces are
 * on. Register and Announce both end in Deliver, which runs the callbacks with the lock still
 * held, so a callback may call back into this object on the same thread.
 */
#include "drivers/framework/device_interfaces.h"

#include <algorithm>
#include <cctype>

namespace kfw {

bool SameInterfaceClass(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

uint64_t DeviceInterfaces::Register(std::string_view classGuid, bool existing,
                                    Callback callback) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const uint64_t id = nextId_++;
  // The entry must be stored before the delivery below, because Deliver finds the callback by its
  // id.
  entries_.push_back({id, std::string(classGuid), std::move(callback)});
  if (existing) {
    // Iterates over a copy, since a callback may announce a change and so alter present_ during
    // the loop.
    const std::vector<sPresent> present = present_;
    for (const sPresent& p : present) {
      if (SameInterfaceClass(p.classGuid, classGuid)) Deliver({id}, {true, p.classGuid, p.deviceName});
    }
  }
  return id;
}

void DeviceInterfaces::Unregister(uint64_t id) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::erase_if(entries_, [id](const sEntry& e) { return e.id == id; });
}

void DeviceInterfaces::Announce(std::string_view classGuid, std::u16string_view deviceName,
                                bool arrival) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (arrival) {
    present_.push_back({std::string(classGuid), std::u16string(deviceName)});
  } else {
    std::erase_if(present_, [&](const sPresent& p) {
      return p.deviceName == deviceName && SameInterfaceClass(p.classGuid, classGuid);
    });
  }
  // The ids are collected first, so a registration added by a callback is not in this round; with
  // `existing` it gets an arrival from present_, which is already up to date.
  std::vector<uint64_t> ids;
  for (const sEntry& e : entries_) {
    if (SameInterfaceClass(e.classGuid, classGuid)) ids.push_back(e.id);
  }
  Deliver(ids, {arrival, std::string(classGuid), std::u16string(deviceName)});
}

void DeviceInterfaces::Deliver(const std::vector<uint64_t>& ids, const sInterfaceChange& change) {
  for (uint64_t id : ids) {
    // A callback may unregister itself or another one: each is looked up again.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [id](const sEntry& e) { return e.id == id; });
    if (it == entries_.end()) continue;
    // The copy keeps the callable alive when it unregisters itself while running.
    const Callback callback = it->callback;
    callback(change);
  }
}

}  // namespace kfw
