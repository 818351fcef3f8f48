// Signal categories: the kind of signal an id names. The category follows from the id ranges of
// the signal set (core/signal_set.h), so it is known before any signal object exists.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

constexpr int32_t kCategoryAnalog = 0;
constexpr int32_t kCategoryDigital = 1;
constexpr int32_t kCategoryMemory = 2;
constexpr int32_t kCategoryFunction = 3;
constexpr int32_t kCategoryBus = 4;
constexpr int32_t kCategoryHistogram = 5;
constexpr int32_t kCategoryDatabase = 6;

// The category of signal id `id`. Ids without a category of their own (the digital marker, the
// serial trigger, ids outside 0-55) count as buses.
constexpr int32_t SignalCategoryOfId(int32_t id) {
  if (id >= kFirstAnalogChannel && id < kFirstAnalogChannel + kAnalogChannelCount)
    return kCategoryAnalog;
  if (id >= kFirstDigitalChannel && id < kFirstDigitalChannel + kDigitalChannelCount)
    return kCategoryDigital;
  if (id >= kFirstBus && id < kFirstBus + kBusCount) return kCategoryBus;
  if (id >= kFirstMemory && id < kFirstMemory + kMemoryCount) return kCategoryMemory;
  if (id >= kFirstFunction && id < kFirstFunction + kFunctionCount) return kCategoryFunction;
  if (id == kHistogramSignal) return kCategoryHistogram;
  if (id == kDatabaseSignal) return kCategoryDatabase;
  return kCategoryBus;
}
