// The two records every family calibration block shares with the frame calibration file: the
// 208-byte header that opens the block and the 3660-byte calibration status block (the result
// and the name of every step of the three calibration lists).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/time_stamp.h"

// A value kept byte-wise, for fields of packed calibration blocks that lie off their natural
// alignment: it reads and writes through memcpy, so no misaligned access is ever made.
template <class T>
struct sPacked {
  unsigned char bytes[sizeof(T)];
  operator T() const {
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
  sPacked& operator=(T v) {
    std::memcpy(bytes, &v, sizeof v);
    return *this;
  }
};
using sPackedF64 = sPacked<double>;

#pragma pack(push, 1)
struct sFrameCalHeader {
  int32_t nBytes;
  uint16_t checkSum;
  sPacked<int32_t> status;
  uint8_t rev;
  uint8_t edition;
  int32_t frameModel;
  char swRev[12];
  float temperature;
  sTimeStamp date;
  char label[128];
  int32_t mainCalTime;
  int32_t slotRefTime[4];
  int32_t slotCalTime[4];
  int32_t secondaryCalTime;
};

struct sCalStatusBlock {
  static constexpr int32_t kMainSteps = 20;
  static constexpr int32_t kChannelSteps = 50;
  static constexpr int32_t kSecondarySteps = 20;
  static constexpr int32_t kNameChars = 30;
  int32_t mainStatus[kMainSteps];
  int32_t channelStatus[kChannelSteps][4];
  int32_t secondaryStatus[kSecondarySteps];
  char mainNames[kMainSteps][kNameChars];
  char channelNames[kChannelSteps][kNameChars];
  char secondaryNames[kSecondarySteps][kNameChars];
};
#pragma pack(pop)

static_assert(sizeof(sFrameCalHeader) == 208);
static_assert(offsetof(sFrameCalHeader, checkSum) == 4);
static_assert(offsetof(sFrameCalHeader, status) == 6);
static_assert(offsetof(sFrameCalHeader, rev) == 10);
static_assert(offsetof(sFrameCalHeader, edition) == 11);
static_assert(offsetof(sFrameCalHeader, frameModel) == 12);
static_assert(offsetof(sFrameCalHeader, swRev) == 16);
static_assert(offsetof(sFrameCalHeader, temperature) == 28);
static_assert(offsetof(sFrameCalHeader, date) == 32);
static_assert(offsetof(sFrameCalHeader, label) == 40);
static_assert(offsetof(sFrameCalHeader, mainCalTime) == 168);
static_assert(offsetof(sFrameCalHeader, slotRefTime) == 172);
static_assert(offsetof(sFrameCalHeader, slotCalTime) == 188);
static_assert(offsetof(sFrameCalHeader, secondaryCalTime) == 204);
static_assert(sizeof(sCalStatusBlock) == 3660);
static_assert(offsetof(sCalStatusBlock, channelStatus) == 80);
static_assert(offsetof(sCalStatusBlock, secondaryStatus) == 880);
static_assert(offsetof(sCalStatusBlock, mainNames) == 960);

// The date of an instrument never calibrated: 1 January 1999, 00:00:00.00, a Friday; and its
// temperature.
inline constexpr sTimeStamp kNeverCalibratedDate = {0, 0, 0, 0, 1, 1, 39, 5};
inline constexpr float kNeverCalibratedTemperature = 30.0f;
