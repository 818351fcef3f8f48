// The laboratory instruments some calibration steps drive: a data-acquisition and switch unit, a
// universal DC source and the differential source made of its two channels, a digital
// multimeter, a synthesized sweeper and a power meter. Each is one session of the instrument
// I/O layer (platform/net/instrument_io.h); every operation writes a command line and, where
// there is an answer, reads one reply line and converts it (a reply that is not a number reads 0).
#pragma once
#include <cstddef>
#include <cstdint>

class cTIOLDevice {
 public:
  static constexpr size_t kAddressSize = 256;
  static constexpr int32_t kSessionTimeoutMs = 5000;

  // Instrument `busAddress` behind the LAN gateway `gateway`: "lan[<gateway>]:kvib,<n>".
  cTIOLDevice(const char* gateway, int32_t busAddress);
  // Any address the I/O layer takes ("COM1", "lan[...]:kvib,<n>").
  explicit cTIOLDevice(const char* address);
  virtual ~cTIOLDevice();
  cTIOLDevice(const cTIOLDevice&) = delete;
  cTIOLDevice& operator=(const cTIOLDevice&) = delete;

  // 1 when the session opened (time-out 5 s), 0 when the address cannot be opened.
  int32_t Open();
  // Hands the instrument back to its panel and closes; the close's result.
  int32_t Close();
  int32_t IsOpen() const { return open_; }
  const char* Address() const { return address_; }

 protected:
  void Send(const char* text);
  // The reply to `query`; empty when the exchange failed.
  const char* Ask(const char* query);
  int32_t Session() const { return session_; }

 private:
  char address_[kAddressSize] = {};
  char reply_[kAddressSize] = {};
  int32_t session_ = 0;
  int32_t open_ = 0;
};

// Data-acquisition and switch unit.
class c52998a : public cTIOLDevice {
 public:
  using cTIOLDevice::cTIOLDevice;
  // DC volts of `channel` of the first bank, or of the second with `secondBank`.
  float MeasureChannelVolts(int32_t channel, int32_t secondBank);
};

// Universal DC source.
class c6719a : public cTIOLDevice {
 public:
  static constexpr float kLimit = 10.0f;
  static constexpr float kReadbackTolerance = 1e-5f;

  using cTIOLDevice::cTIOLDevice;
  int32_t SetCurrent(float amps);
  // 0 without sending for a value outside the limits; 1 when the read-back lies within 1e-5 V.
  int32_t SetVoltage(float volts, float* readback);
  int32_t SetVoltageD(double volts);
  // 0 without sending unless 0 or 50 ohms; 1 when the source answers the value.
  int32_t SetImpedance(int32_t ohms);
  int32_t SelectChannel(int32_t channel);
  int32_t SetLevels(float high, float low);
  void GetLevels(float* high, float* low) const;
  void GetChannel(int32_t* channel) const;
  // 1 when the source names itself "KV6719" and its test answers exactly "PASS".
  int32_t SelfTest();

 private:
  float maximum_ = kLimit, minimum_ = -kLimit;
  float high_ = kLimit, low_ = -kLimit;
  int32_t channel_ = 0;
};

// Differential source: channel 0 drives the low side, channel 100 the high side.
class cDiffSrc : public c6719a {
 public:
  static constexpr int32_t kLowChannel = 0, kHighChannel = 100;
  using c6719a::c6719a;
  int32_t SetDifferential(float difference, float common, float* measured);
};

// Digital multimeter; on the serial port it uses two stop bits while it exists.
class c52807a : public cTIOLDevice {
 public:
  using cTIOLDevice::cTIOLDevice;
  ~c52807a() override;
  int32_t MeasureVolts(double* volts);
  int32_t MeasureVoltsF(float* volts);
  int32_t MeasureVoltsFine(float* volts);
  int32_t MeasureResistance(float* ohms);
  void Reset();
};

// Synthesized sweeper.
class c47159b : public cTIOLDevice {
 public:
  using cTIOLDevice::cTIOLDevice;
  int32_t SetPowerLevel(double dBm);
  int32_t SetFrequency(double gigahertz);
  int32_t SetOutput(int32_t on);
};

// Power meter.
class cPWM553A : public cTIOLDevice {
 public:
  using cTIOLDevice::cTIOLDevice;
  double MeasurePower(double expectedDbm);
};
