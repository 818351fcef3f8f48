// The probe manager: owns the probe object of each of the four inputs and keeps them in step
// with what is plugged in. It identifies every input at start-up, reacts to the connect and
// remove events the probe interface chip raises (the board's status poll calls OnProbeEvent),
// replaces a probe object when the type id changes, re-reads smart probes, switches an input
// between "no probe" and a user-defined probe, and tells the user what happened in one
// status-line message. Other code reaches a probe only through GetProbe.
//
// The family's bring-up makes the manager (with the chip, the hardware, file and bus objects) and
// puts it behind g_ProbeManager; without a board family that has one the pointer stays null.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "probes/probe_blocks.h"

struct sGroupTag;
struct sTimeStamp;
class cProbe;
class cProbeInterfaceIF;
class cProbeHwIF;
class cProbeFileIF;
class cProbeI2CBus;

// What the manager needs of the probe controls (groups 5-8) and the control update pass; tests
// put their own in place.
class cProbeManagerNeighbours {
 public:
  virtual ~cProbeManagerNeighbours() = default;
  // The notify routine of probe control 0: the input's record re-initialised from its probe.
  // `refresh`: the programmatic re-apply after an identification (control 0's refresh list is
  // marked for the next update pass).
  virtual void ReinitProbeSettings(int32_t n, bool refresh);
  // The probe control set from the user interface after a user-probe toggle.
  virtual void ProbeControlFromUi(int32_t /*n*/) {}
  // Wait cursor around a probe event.
  virtual void BeginWait() {}
  virtual void EndWait() {}
};
cProbeManagerNeighbours& ProbeManagerNeighbours();  // never null
void InstallProbeManagerNeighbours(std::unique_ptr<cProbeManagerNeighbours> impl);

// Status-line display flags of the probe messages.
constexpr uint32_t kProbeMessageFlags = 0x80003000u;
constexpr int32_t kProbeReadErrorMessage = 178;
constexpr int32_t kProbeStatusMessage = 209;
// The longest report text.
constexpr size_t kProbeReportChars = 86;

class cProbeManager {
 public:
  // Results of SetProbeType and ReReadSmartProbe.
  static constexpr int32_t kUnchanged = 0, kIdentified = 1, kCreationFailed = 2,
                           kNotIdentified = 3;
  static constexpr int32_t kIdentifyRetries = 30;
  static constexpr double kIdentifyRetryGap = 0.1;
  // Presence readings of a probe event: the first wait, the second after the warning.
  static constexpr int32_t kFirstPresenceReads = 12, kSecondPresenceReads = 40;
  // A probe event re-checks the presence at most this many times while presence and the
  // identified types disagree.
  static constexpr int32_t kMaxEventRounds = 5;

  cProbeManager(cProbeInterfaceIF* chip, cProbeHwIF* hw, cProbeFileIF* files, cProbeI2CBus* bus);
  virtual ~cProbeManager();
  cProbeManager(const cProbeManager&) = delete;
  cProbeManager& operator=(const cProbeManager&) = delete;

  // The probe of input n (0-3), or null.
  cProbe* GetProbe(int32_t n) const;
  std::unique_ptr<cProbe> CreateProbe(int32_t input, int32_t type);
  // 1 when the input now holds a new probe object of the type; 0 keeps the old one.
  int32_t RecreateProbe(int32_t input, int32_t type);
  int32_t ReReadSmartProbe(int32_t input);
  int32_t SetProbeType(int32_t input, int32_t type);
  int32_t IdentifyInput(int32_t input);
  int32_t ToggleUserProbe(int32_t input);
  // Identifies the probe of every input (start-up): 1, or 0 when a probe object cannot be made.
  int32_t DetectAll();
  // Start-up, after DetectAll: brings input n's stored record back from its power-off file.
  void ApplyProbe(int32_t n);
  // Start-up, after every ApplyProbe: the power-off files may be written again.
  void EndStartupDetection();
  void OnProbeEvent();
  void ReportProbeChange(int32_t input, int32_t type);
  void PostProbeMessage(const char* text, uint32_t flags);
  int32_t GetPresenceMask() const { return presence_; }
  // The text of the last report or probe message posted.
  const std::string& LastPosted() const { return lastPosted_; }

  bool WasCalDataUpgraded() const { return calDataUpgraded_ != 0; }
  void ClearCalDataUpgraded() { calDataUpgraded_ = 0; }

 private:
  // Bits of the present inputs whose probe type is above 1.
  int32_t TypeMask() const;
  // Steps 2-4 of a probe event once; false when the event ends.
  bool HandlePresenceChange(int32_t* mask);

  std::unique_ptr<cProbe> probes_[kProbeInputs];
  int32_t presence_ = 0;
  cProbeHwIF* hw_;
  cProbeInterfaceIF* chip_;
  int32_t calDataUpgraded_ = 0;
  std::string lastPosted_;
};

// The process-wide manager the family's bring-up fills; null without one.
extern cProbeManager* g_ProbeManager;

// 8-bit sum of the bytes is 0 (n at least 1).
int32_t ProbeByteSumIsZero(const uint8_t* data, int32_t n);
// "%.2d %s %.4d %.2d:%.2d": day, month name, year, hour, minute.
std::string FormatCalDate(const sTimeStamp& date);
// An engineering value with its prefix and the short units text ("50.0 MHz").
std::string FormatEngValue(float value, const sUnits& units);
std::string FormatRange(const sProbeRange& range, const sUnits& units);

// The control-group descriptor of probe n (0 to 3; group n + 5): the probe controls, handed to
// the control database before it fills its descriptors; null for n outside 0-3.
const sGroupTag* ProbeGroupDescriptor(int32_t n);
