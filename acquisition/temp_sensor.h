// The HS boards' temperature sensor, read through a serial output: a configuration word sets the
// resolution (8 to 12 bits) and starts a conversion; after the conversion time the raw value is
// read back in one or two bytes. The hardware objects answer their board temperature with it.
#pragma once
#include <cstdint>

class cHWSerialOut;

class cHSTempSensor {
 public:
  static constexpr int32_t kLowestResolution = 8;
  static constexpr int32_t kHighestResolution = 12;
  // The software timer that times the conversion.
  static constexpr int32_t kConversionTimer = 5;

  // The serial output belongs to the board's register map; the sensor does not own it.
  explicit cHSTempSensor(cHWSerialOut* output) : output_(output) {}

  // Degrees Celsius at a resolution of 8 to 12 bits; 0 for other resolutions (the sensor is not
  // touched) and without an output.
  double ReadTemperature(int32_t resolution);
  // A raw 12-bit reading in degrees Celsius: sixteenths of a degree, bit 11 the sign.
  static double RawToCelsius(uint32_t raw);
  // The conversion time of a resolution, seconds.
  static double ConversionTime(int32_t resolution);

 private:
  uint8_t ReadByte(uint8_t command);
  cHWSerialOut* output_;
};
