/*
 * Takes one temperature measurement as a blocking sequence: a 16-bit configuration word is built
 * field by field and sent, the caller spins until the conversion time has passed, then command
 * bytes fetch the result, which is scaled to degrees. The order matters, since the wait gives the
 * sensor time to finish before it is read.
 */
#include "acquisition/temp_sensor.h"

#include "acquisition/scope_timer.h"
#include "acquisition/serial_out.h"
#include "acquisition/shift_reg.h"
#include "platform/os/clock.h"

namespace {
// Conversion times of resolutions 8 to 12, seconds (index: resolution & 7).
constexpr double kConversionSeconds[8] = {0.076, 0.151, 0.301, 0.601, 1.201, 0.0, 0.0, 0.0};
// The configuration word: bit 0 starts a conversion, bits 1-3 the resolution, bits 4-7 15,
// bits 8-15 128; sent highest bit first.
constexpr int32_t kConfigBits = 16;
constexpr int32_t kTempSensorMsbFirst = 1;
constexpr uint32_t kConfigStart = 1;
constexpr int32_t kResolutionOffset = 1, kResolutionWidth = 3;
constexpr int32_t kFixedOffset = 4, kFixedWidth = 4;
constexpr uint32_t kFixedValue = 15;
constexpr int32_t kHighOffset = 8, kHighWidth = 8;
constexpr uint32_t kHighValue = 128;
constexpr int32_t kByteBits = 8;
constexpr uint8_t kReadLow = 1;
constexpr uint8_t kReadHigh = 2;
constexpr uint32_t kSignBit = 0x800;
constexpr uint32_t kMagnitude = 0x7FF;
constexpr double kSixteenths = 16.0;
constexpr double kSignOffset = 128.0;
// A conversion that never ends (a dead counter) gives up this long after it should have ended.
constexpr uint64_t kGiveUpMs = 1000;
}  // namespace

// The mask maps resolutions 8 to 12 onto indexes 0 to 4, so 10 gives 0.301 s.
double cHSTempSensor::ConversionTime(int32_t resolution) {
  return kConversionSeconds[resolution & 7];
}

double cHSTempSensor::RawToCelsius(uint32_t raw) {
  // Bit 11 weighs -128 degrees: 0x191 is 401 / 16 = 25.0625, while 0xFF0 has magnitude 2032 / 16 =
  // 127 and gives -(128 - 127) = -1.
  const double x = static_cast<double>(raw & kMagnitude) / kSixteenths;
  return (raw & kSignBit) != 0 ? -(kSignOffset - x) : x;
}

uint8_t cHSTempSensor::ReadByte(uint8_t command) {
  output_->Send(&command, kByteBits, kTempSensorMsbFirst);
  uint8_t value = 0;
  output_->Receive(&value, kByteBits, kTempSensorMsbFirst);
  return value;
}

double cHSTempSensor::ReadTemperature(int32_t resolution) {
  if (resolution < kLowestResolution || resolution > kHighestResolution || !output_) return 0.0;
  cShiftReg config(kConfigBits, output_, kTempSensorMsbFirst);
  cShiftRegField(config, 0, 1).Write(kConfigStart);
  cShiftRegField(config, kResolutionOffset, kResolutionWidth)
      .Write(static_cast<uint32_t>(resolution & 7));
  cShiftRegField(config, kFixedOffset, kFixedWidth).Write(kFixedValue);
  cShiftRegField(config, kHighOffset, kHighWidth).Write(kHighValue);
  config.Send();

  const double seconds = ConversionTime(resolution);
  g_ScopeTimerTable.Start(kConversionTimer, seconds, nullptr);
  // This limit does not depend on the timer table, so a stuck timer ends the loop after about 2.2
  // s at 12 bits.
  const uint64_t deadline =
      plat::clock::Now() + static_cast<uint64_t>(seconds * 1000.0) + kGiveUpMs;
  while (!g_ScopeTimerTable.IsExpired(kConversionTimer) && plat::clock::Now() < deadline) {
  }
  // At 8 bits the high byte alone is used, giving whole degrees; otherwise the low byte's upper
  // four bits add the sixteenths: high 0x19 and low 0x10 join to 0x191.
  const uint32_t low = resolution > kLowestResolution ? ReadByte(kReadLow) : 0;
  const uint32_t high = ReadByte(kReadHigh);
  return RawToCelsius((low >> 4) | (high << 4));
}
