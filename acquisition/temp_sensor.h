// The HS boards' temperature sensor, read through a serial link: a configuration word sets the
// resolution (8 to 12 bits) and starts a conversion; after the conversion time the raw value is
// read back in one or two bytes. The hardware objects answer their board temperature with it.
#pragma once
#include <cstdint>

class cHSTempSensor {
 public:
  // The sensor's serial link: `count` bits of `data` out, or into `buffer`, bit i at bit
  // (i mod 8) of byte i / 8, most significant first when `msbFirst`.
  class cSerialLink {
   public:
    virtual ~cSerialLink() = default;
    virtual void Send(const uint8_t* data, int32_t count, int32_t msbFirst) = 0;
    virtual void Receive(uint8_t* buffer, int32_t count, int32_t msbFirst) = 0;
  };

  static constexpr int32_t kLowestResolution = 8;
  static constexpr int32_t kHighestResolution = 12;
  // The software timer that times the conversion.
  static constexpr int32_t kConversionTimer = 5;

  explicit cHSTempSensor(cSerialLink* link) : link_(link) {}

  // Degrees Celsius at a resolution of 8 to 12 bits; 0 for other resolutions (the sensor is not
  // touched) and without a link.
  double ReadTemperature(int32_t resolution);
  // A raw 12-bit reading in degrees Celsius: sixteenths of a degree, bit 11 the sign.
  static double RawToCelsius(uint32_t raw);
  // The conversion time of a resolution, seconds.
  static double ConversionTime(int32_t resolution);

 private:
  uint8_t ReadByte(uint8_t command);
  cSerialLink* link_;
};
