// Which instrument this is: the model (looked up in the model table from the board id the
// acquisition board reports, or forced by an option), its capabilities, the serial number and the
// start-up switches of the hardware parts. One global object, g_InstrumentInfo.
//
// Beside it: the software revision text, the computer name, the Windows version class, the mouse
// check and the help-language index.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/model_table.h"

// What the instrument information needs of the modules above it: the acquisition board's
// identity, the display board's NVRAM stream and whether the board window is mapped. The
// defaults are the instrument without them: the board id and revision read as not read yet,
// the NVRAM neither keeps nor gives anything, no board window is mapped.
class cInstrumentInfoNeighbours {
 public:
  // What the board identity reads as while nobody has read it from the board.
  static constexpr int32_t kUnreadBoardId = 64;
  static constexpr int32_t kUnreadBoardRevision = 16;

  virtual ~cInstrumentInfoNeighbours() = default;
  virtual int32_t AcqBoardId() { return kUnreadBoardId; }
  virtual int32_t AcqBoardRevision() { return kUnreadBoardRevision; }
  // Writes `count` cells from the start of the NVRAM's serial-number stream.
  virtual void WriteNvramSerial(const char* /*cells*/, size_t /*count*/) {}
  // Reads `count` cells from the start of the serial-number stream; `cells` stays as it is
  // without one.
  virtual void ReadNvramSerial(char* /*cells*/, size_t /*count*/) {}
  virtual bool IsBoardWindowMapped() { return false; }
};
cInstrumentInfoNeighbours& InstrumentInfoNeighbours();  // never null
// Null puts the defaults back.
void InstallInstrumentInfoNeighbours(std::unique_ptr<cInstrumentInfoNeighbours> impl);

class cInstrumentInfo {
 public:
  // Model ids: 0-4 placeholders, 5-20 Kandor, 21-24 Velmar, 25 Tolvi.
  static constexpr int32_t kNoHardwareModelId = 21;
  static constexpr int32_t kTolviModelId = 25;
  static constexpr int32_t kSerialChars = 10;
  // The all-hardware-present flag among the presence flags 0-6.
  static constexpr int32_t kAllHwPresent = 6;

  // ---- model selection
  // The entry for this instrument: without hardware the forced model, else model 21; with
  // hardware the board id decides, and a forced model only stands in while the id could not be
  // read (a forced model that differs from the board's is ignored and the mismatch logged once on
  // standard error). Entry 0 when no entry has the id.
  const sModelEntry* FindModelEntry() const;
  // Makes FindModelEntry's entry the current one; returns its model id.
  int32_t SelectModel();
  const sModelEntry& Model() const { return *model_.load(std::memory_order_acquire); }

  // ---- model queries
  int32_t GetModelId() const { return Model().modelId; }
  // The "idn" option text when asked for and given, else the model number.
  const char* GetModelName(bool useIdn) const;
  uint32_t GetModelFlags() const { return Model().flags; }
  bool IsModelKnown() const { return (GetModelFlags() & kModelFlagKnown) != 0; }
  bool IsMixedSignal() const { return (GetModelFlags() & kModelFlagMixedSignal) != 0; }
  int32_t GetAnalogChannelCount() const { return Model().analogChannels; }
  bool IsTwoChannel() const { return Model().analogChannels == 2 || forceTwoChannel_ != 0; }
  bool IsFourChannel() const { return Model().analogChannels == 4 && forceTwoChannel_ == 0; }
  int32_t GetDigitalPodCount() const { return Model().digitalPods; }
  bool HasTwoPods() const { return Model().digitalPods == 2; }
  bool HasFourPods() const { return Model().digitalPods == 4; }
  bool HasExtTriggerChannel() const { return Model().extTriggerChannel != 0; }
  float GetTimeResolution() const { return Model().timeResolution; }
  int32_t GetChannelFeatureFlag() const { return Model().channelFeature; }
  int32_t GetTriggerFeatureFlag() const { return Model().triggerFeature; }
  // The model can mux its ADCs and "nomuxing" was not given.
  bool IsMuxingEnabled() const;
  int32_t GetSampleRateModeFlag() const { return Model().sampleRateMode; }
  int32_t GetTrigCondFlag() const { return Model().trigCond; }
  bool HasNoPeakDetect() const { return Model().noPeakDetect != 0; }
  int32_t GetBufferCheckFlag() const { return Model().bufferCheck; }
  int32_t GetAutoscaleMethodFlag() const { return Model().autoscaleMethod; }
  int32_t GetProbeFeatureFlag() const { return Model().probeFeature; }
  int32_t GetHwDivisor() const { return Model().hwDivisor; }
  int32_t GetFilterVariant() const { return Model().filterVariant; }
  float GetBandwidth() const { return Model().bandwidth; }

  bool IsKandorModel() const { return IsKandorModelId(GetModelId()); }
  bool IsVelmarModel() const { return IsVelmarModelId(GetModelId()); }
  bool IsTolviModel() const { return IsTolviModelId(GetModelId()); }
  static bool IsVelmarOrTolviModel();
  static bool IsKandorModelId(int32_t id) { return id >= 5 && id <= 20; }
  static bool IsVelmarModelId(int32_t id) { return id >= 21 && id <= 24; }
  static bool IsTolviModelId(int32_t id) { return id == kTolviModelId; }
  // Both the current model id and `id` are real models (5-25).
  bool IsRealModelPair(int32_t id) const;
  // The secondary trigger chip is fitted.
  bool HasKrnTrigger() const;
  // The id of the first entry whose model number matches the first 6 characters of `text` (0
  // when none), and the model number of an id (null when none).
  static int32_t ModelIdFromName(const char* text);
  static const char* ModelNameFromId(int32_t id);

  // ---- switches from the command line
  // "tolvi" forces 25; 0 clears the forced model.
  void SetForcedModelId(int32_t id) {
    forcedModelId_ = id;
    forcedMismatchLogged_.store(false, std::memory_order_relaxed);
  }
  void SetForceTwoChannel(int32_t flag) { forceTwoChannel_ = flag; }
  // Presence flags 0-6: SetHwPresent(6) sets the all-present flag, any other n clears it and
  // sets flag n. IsHwPresent(n) is flag n or the all-present flag.
  void SetHwPresent(int32_t n);
  bool IsHwPresent(int32_t n) const;
  int32_t GetHwPresentFlag(int32_t n) const;
  // Clears every presence flag (the scope device failed).
  void ClearHwPresent();
  // Hardware trace level from "hwdebug" or "trace" (0 = off).
  void SetTraceLevel(int32_t level) { traceLevel_ = level; }
  int32_t GetTraceLevel() const { return traceLevel_; }
  bool IsTraceOn() const { return traceLevel_ != 0; }
  // Aborting an acquisition waits for the abort handshake once this is set.
  void EnableAbortHandshake() { abortHandshake_ = 1; }
  bool IsAbortHandshakeEnabled() const { return abortHandshake_ != 0; }
  void SetSpareFlagA(int32_t v) { spareA_ = v; }
  int32_t GetSpareFlagA() const { return spareA_; }
  void SetSpareFlagB(int32_t v) { spareB_ = v; }
  int32_t GetSpareFlagB() const { return spareB_; }

  // ---- serial number (C:\scope\data\SerNum: 10 characters and a NUL)
  const char* GetSerialNumber() const { return serial_; }
  // Selects the model again, then reads the serial number; "No Serial" without the file.
  void LoadSerialNumber();
  // Keeps at most 10 characters of `text` and replaces the file in one step (an old file stays
  // whole when that fails); false when it cannot be written.
  bool SaveSerialNumber(const char* text);
  // The serial number in the display board's NVRAM (its serial-number stream of 10 cells).
  void WriteSerialToNvram(const char* text);
  char* ReadSerialFromNvram(char* buffer);

  // ---- the computer
  // Keeps a new computer name for the instrument (the host's own name never changes). False when
  // the name is refused.
  bool SetComputerName(const char* text);
  // At most 16 characters and a NUL.
  char* GetComputerName(char* buffer);
  bool IsMousePresent();

 private:
  std::atomic<const sModelEntry*> model_{&g_ModelTable[0]};
  int32_t forcedModelId_ = 0;
  mutable std::atomic<bool> forcedMismatchLogged_{false};
  int32_t forceTwoChannel_ = 0;
  int32_t spareA_ = 0;
  int32_t spareB_ = 0;
  std::atomic<int32_t> hwPresent_[7] = {};
  int32_t traceLevel_ = 0;
  int32_t abortHandshake_ = 0;
  std::atomic<int32_t> mousePresent_{0};
  char serial_[kSerialChars + 1] = {};
};

extern cInstrumentInfo g_InstrumentInfo;

// The software revision text ("A.03.60"), and whether it is a release revision (it begins with
// "A", in either case).
const char* GetSoftwareRevision();
bool IsReleaseRevision();
// Setups are kept in the board NVRAM (the board window exists and "forcenonvram" was not given);
// setup files are saved when that holds or "alwayssavesetups" was given.
bool KeepsSetupInNvram();
bool SavesSetupFiles();
// The Windows version class the instrument's code compares against (cached): 1 Windows 95,
// 2 Windows 98, 3 Windows ME, 4 NT 4, 5 2000, 6 XP, 7 later, 0 unknown.
int32_t GetWindowsVersion();
// The class of a system version: `platform` is the run-time library's platform word (0xC000 on
// the Windows 95 line).
int32_t WindowsVersionClassOf(uint32_t platform, uint32_t major, uint32_t minor);
// The current help-language index 0-9 (the user preferences set it).
int32_t GetHelpLanguage();
void SetHelpLanguage(int32_t index);
