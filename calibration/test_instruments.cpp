/*
 * Drives the laboratory instruments through text commands. The base class owns the session and the
 * reply buffer; the instrument classes build a command line and pass it to Send, or to Ask when
 * they need an answer. Open has to succeed before any of them is useful, because the session stays
 * 0 until then. The DC source confirms voltage, impedance and channel by asking for them again and
 * comparing, while the sweeper's setters return 1 without asking. The differential source is built
 * entirely from the DC source's channel and voltage calls.
 */
#include "calibration/test_instruments.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/net/instrument_io.h"
#include "platform/os/clock.h"

namespace {

constexpr DWORD kSourceSettleMs = 100;
constexpr int32_t kMatchedLoad = 50, kOpenLoad = 0;
constexpr const char* kMultimeterPort = "COM1";
constexpr int32_t kMultimeterStopBitsInUse = 2, kMultimeterStopBitsIdle = 1;
constexpr size_t kCommandSize = 128;

// The reply up to its first carriage return equals `expected` exactly.
bool ReplyIs(const char* reply, const char* expected) {
  // Without a carriage return the whole reply is compared. "PASS\r\n" matches "PASS", but "PASSED"
  // does not, because the lengths must agree too.
  const size_t n = std::strcspn(reply, "\r");
  return n == std::strlen(expected) && std::strncmp(reply, expected, n) == 0;
}

// Both limits belong to the range. A NaN fails both comparisons, so it counts as outside.
bool Within(float value, float minimum, float maximum) {
  return value >= minimum && value <= maximum;
}

}  // namespace

cTIOLDevice::cTIOLDevice(const char* gateway, int32_t busAddress) {
  std::snprintf(address_, sizeof address_, "lan[%s]:kvib,%d", gateway ? gateway : "",
                static_cast<int>(busAddress));
}

cTIOLDevice::cTIOLDevice(const char* address) {
  std::snprintf(address_, sizeof address_, "%s", address ? address : "");
}

cTIOLDevice::~cTIOLDevice() {
  // A device that never opened, or was closed already, has no session to give back.
  if (open_) Close();
}

int32_t cTIOLDevice::Open() {
  session_ = plat::instio::OpenSession(address_);
  // On failure open_ stays 0, so the destructor will not try to close.
  if (session_ == 0) return 0;
  plat::instio::SetSessionTimeout(session_, kSessionTimeoutMs);
  open_ = 1;
  return 1;
}

int32_t cTIOLDevice::Close() {
  // Has to come before the close, since it needs the live session.
  plat::instio::GoToLocal(session_);
  const int32_t result = plat::instio::CloseSession(session_);
  session_ = 0;
  open_ = 0;
  return result;
}

void cTIOLDevice::Send(const char* text) { plat::instio::WriteText(session_, text); }

// The returned pointer refers to the object's single reply buffer, so the next Ask overwrites it.
// Convert or compare a reply before sending another query.
const char* cTIOLDevice::Ask(const char* query) {
  plat::instio::Prompt(session_, query, reply_, sizeof reply_);
  return reply_;
}

// ---- data-acquisition and switch unit

float c52998a::MeasureChannelVolts(int32_t channel, int32_t secondBank) {
  plat::instio::ClearDevice(Session());
  char query[kCommandSize];
  // The channel digits follow the bank prefix directly: channel 3 becomes @103 in the first bank
  // and @113 in the second.
  std::snprintf(query, sizeof query, secondBank ? "MEAS:VOLT:DC? AUTO,DEF,(@11%d)\n"
                                                : "MEAS:VOLT:DC? AUTO,DEF,(@10%d)\n",
                static_cast<int>(channel));
  return static_cast<float>(std::atof(Ask(query)));
}

// ---- universal DC source

int32_t c6719a::SetCurrent(float amps) {
  char command[kCommandSize];
  std::snprintf(command, sizeof command, "APPLY DCI %g\n", static_cast<double>(amps));
  Send(command);
  return 1;
}

int32_t c6719a::SetVoltage(float volts, float* readback) {
  // Also keeps readback untouched when the value is refused.
  if (!Within(volts, minimum_, maximum_)) return 0;
  char command[kCommandSize];
  std::snprintf(command, sizeof command, "APPLY DCV %g\n", static_cast<double>(volts));
  Send(command);
  // Gives the output time to settle before it is read back.
  plat::Sleep(kSourceSettleMs);
  Send("END ON\n");
  const float measured = static_cast<float>(std::atof(Ask("OUTPUT?\n")));
  if (readback) *readback = measured;
  // The read-back has been handed over by now, so the caller can see the deviation even when the
  // result is 0. For 2.5 V, an answer of 2.50002 is off by 2e-5 and fails.
  return std::fabs(measured - volts) <= kReadbackTolerance ? 1 : 0;
}

// The value is narrowed to float first, and the read-back is compared with that float, not with
// the double.
int32_t c6719a::SetVoltageD(double volts) {
  float readback = 0.0f;
  return SetVoltage(static_cast<float>(volts), &readback);
}

int32_t c6719a::SetImpedance(int32_t ohms) {
  if (ohms != kOpenLoad && ohms != kMatchedLoad) return 0;
  char command[kCommandSize];
  std::snprintf(command, sizeof command, "IMP %d\n", static_cast<int>(ohms));
  Send(command);
  Send("END ON\n");
  return std::atoi(Ask("IMP?\n")) == ohms ? 1 : 0;
}

int32_t c6719a::SelectChannel(int32_t channel) {
  channel_ = channel;
  char command[kCommandSize];
  std::snprintf(command, sizeof command, "USE %d\n", static_cast<int>(channel));
  Send(command);
  Send("END ON\n");
  return std::atoi(Ask("USE?\n")) == channel ? 1 : 0;
}

// Stores the two levels for GetLevels; nothing is sent to the source.
int32_t c6719a::SetLevels(float high, float low) {
  if (!Within(high, minimum_, maximum_)) return 0;
  high_ = high;
  if (!Within(low, minimum_, maximum_)) return 0;
  low_ = low;
  return 1;
}

void c6719a::GetLevels(float* high, float* low) const {
  if (high) *high = high_;
  if (low) *low = low_;
}

void c6719a::GetChannel(int32_t* channel) const {
  if (channel) *channel = channel_;
}

int32_t c6719a::SelfTest() {
  Send("RST\n");
  Send("END ON\n");
  // The test is started only after the identity matches; this comparison is finished before the
  // next Ask reuses the buffer.
  if (!ReplyIs(Ask("ID?\n"), "KV6719")) return 0;
  return ReplyIs(Ask("TEST\n"), "PASS") ? 1 : 0;
}

int32_t cDiffSrc::SetDifferential(float difference, float common, float* measured) {
  // The two sides lie half the difference below and above the common level: difference 2 and
  // common 1 give 0 V and 2 V.
  const float low = common - difference / 2.0f;
  const float high = common + difference / 2.0f;
  float lowBack = 0.0f, highBack = 0.0f;
  // A voltage goes to the channel selected last, so each SelectChannel must precede its
  // SetVoltage. The chain stops at the first failure, and what was set before stays set:
  // difference 4 with common 9 puts 7 V on the low side, then 11 V is refused.
  if (!SelectChannel(kLowChannel) || !SetVoltage(low, &lowBack) || !SelectChannel(kHighChannel) ||
      !SetVoltage(high, &highBack))
    return 0;
  if (measured) *measured = highBack - lowBack;
  return 1;
}

// ---- digital multimeter

c52807a::~c52807a() {
  plat::instio::SetSerialStopBits(kMultimeterPort, kMultimeterStopBitsIdle);
}

int32_t c52807a::MeasureVolts(double* volts) {
  const double v = std::atof(Ask("MEAS:VOLT:DC? DEF,DEF\n"));
  if (volts) *volts = v;
  return 1;
}

int32_t c52807a::MeasureVoltsF(float* volts) {
  double v = 0.0;
  MeasureVolts(&v);
  if (volts) *volts = static_cast<float>(v);
  return 1;
}

int32_t c52807a::MeasureVoltsFine(float* volts) {
  const float v = static_cast<float>(std::atof(Ask("MEAS:VOLT:DC? .1,.001\n")));
  if (volts) *volts = v;
  return 1;
}

int32_t c52807a::MeasureResistance(float* ohms) {
  const float v = static_cast<float>(std::atof(Ask("MEAS:RES? 100,.1\n")));
  if (ohms) *ohms = v;
  return 1;
}

void c52807a::Reset() {
  Send("*RST\n");
  Send("SYSTEM:REMOTE\n");
  // The stop bits change after both commands have been written; the destructor sets them back to
  // one.
  plat::instio::SetSerialStopBits(kMultimeterPort, kMultimeterStopBitsInUse);
}

// ---- synthesized sweeper and power meter

int32_t c47159b::SetPowerLevel(double dBm) {
  char command[kCommandSize];
  std::snprintf(command, sizeof command, ":POWER:LEVEL %f dBm\n", dBm);
  Send(command);
  return 1;
}

int32_t c47159b::SetFrequency(double gigahertz) {
  char command[kCommandSize];
  // %f prints six decimals, so the frequency is sent in steps of 1 kHz: 1.2345678 goes out as
  // 1.234568.
  std::snprintf(command, sizeof command, ":FREQ %f GHz\n", gigahertz);
  Send(command);
  return 1;
}

int32_t c47159b::SetOutput(int32_t on) {
  Send(on ? ":OUTPUT:STATE ON\n" : ":OUTPUT:STATE OFF\n");
  return 1;
}

double cPWM553A::MeasurePower(double expectedDbm) {
  char query[kCommandSize];
  std::snprintf(query, sizeof query, ":MEAS:POW:AC? %fDBM\n", expectedDbm);
  return std::atof(Ask(query));
}
