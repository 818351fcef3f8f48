// Device-clear callbacks: a fixed pool of records.
#include "remote/device_clear.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DeviceClear, ThePoolHoldsTwentyCallbacks) {
  static int runs = 0;
  runs = 0;
  std::vector<void*> handles;
  for (int32_t i = 0; i < kDeviceClearPoolSize; ++i) {
    handles.push_back(RegisterDeviceClearCallback([](void*) { ++runs; }, nullptr));
    ASSERT_NE(handles.back(), nullptr);
  }
  // Full: the caller runs without abort support.
  EXPECT_EQ(RegisterDeviceClearCallback([](void*) { ++runs; }, nullptr), nullptr);
  EXPECT_EQ(RunDeviceClearCallbacks(), kDeviceClearPoolSize);
  EXPECT_EQ(runs, kDeviceClearPoolSize);
  // A released record can be taken again.
  UnregisterDeviceClearCallback(handles.back());
  handles.back() = RegisterDeviceClearCallback([](void*) { ++runs; }, nullptr);
  EXPECT_NE(handles.back(), nullptr);
  for (void* h : handles) UnregisterDeviceClearCallback(h);
  EXPECT_EQ(RunDeviceClearCallbacks(), 0);
}

}  // namespace
