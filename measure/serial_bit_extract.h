// The bit lists of the low-speed serial decodes (SPI with or without chip select, I2C) from the
// edge times of their clock, data and select signals: each bit is taken at a clock edge, and the
// frame marks (measure/serial_bit.h) follow the frame gap of the clock, the chip-select edges, or
// the start and stop conditions of I2C. The sampler gives the data bit at a time (a status of 4
// or more other than 37 ends the extraction; 37 skips the bit).
//
// Statuses: 0; the sampler's failing status (the list is then empty).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "measure/serial_bit.h"

constexpr int32_t kSerialBitCapacity = 262144;

using tSerialBitAt = std::function<int32_t(double time, uint8_t* bit)>;

// SPI without chip select: a pause longer than `gap` between clock edges separates frames. Without
// any pause inside the record or after its last edge there is no frame and no bit.
struct sSpiClock {
  std::vector<double> edges;  // the sampling edges, increasing
  double firstTime = 0.0;     // the clock record's first and last sample
  double lastTime = 0.0;
  double gap = 0.0;
};
int32_t ExtractSpiFrames(const sSpiClock& clock, const tSerialBitAt& data,
                         std::vector<sSerialBit>* bits);

// SPI with chip select: frames from an opening to a closing select edge; a record that begins
// inside a frame gives its first bits without a first mark.
struct sSpiSelect {
  std::vector<double> clock;    // the sampling edges, increasing
  std::vector<double> opening;  // select edges that open a frame
  std::vector<double> closing;  // select edges that close one
  double windowStart = 0.0;
  double windowEnd = 0.0;
};
int32_t ExtractSpiSelectFrames(const sSpiSelect& in, const tSerialBitAt& data,
                               std::vector<sSerialBit>* bits);

// I2C: SDA edges and SCL rising edges; an SDA edge while SCL is high is a start (falling) or a
// stop (rising) condition; an SDA edge within one SCL sample of an SCL rising edge is dropped
// with that edge.
struct sI2cEdges {
  struct sSdaEdge {
    double time;
    bool rising;
  };
  std::vector<sSdaEdge> sda;      // increasing
  std::vector<double> sclRising;  // increasing
  double sclInterval = 0.0;
};
int32_t ExtractI2cFrames(const sI2cEdges& in, const std::function<bool(double)>& sclHigh,
                         const tSerialBitAt& sda, std::vector<sSerialBit>* bits);
