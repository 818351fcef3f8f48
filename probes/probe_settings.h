// The probe settings record of each input (972 bytes): what the user chose for the probe and what
// probe calibration measured. It is the value store of the probe controls, the payload of the
// power-off and configuration files (so its layout is a file format, little-endian) and the
// source of the numbers the channel front ends use: attenuation, external scaling, the probe's
// offset control and skew.
//
// Three arrays, indexed by input 0-3: the current records (in force), the shadow records (the
// probe controls' staged values) and one constant default record.
//
// The active calibration set is the selected head entry when a head is in use (offset 204 is 1)
// and the selection (208) is below 10, else the record itself.
//
// No lock: the records and the shared file buffer are read and written directly by the GUI
// thread, the probe manager and calibration, one at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/time_stamp.h"
#include "core/units.h"
#include "probes/probe_blocks.h"

class cProbe;
class cProbeAdapter;
class cProbeHead;

constexpr int32_t kProbeHeadEntries = 10;
constexpr int32_t kProbeAdapterSlots = 5;
constexpr int32_t kProbeSettingsGroups = 4;
// Calibration status codes.
constexpr uint32_t kCalStatusNone = 1, kCalStatusDone = 2, kCalStatusAccepted = 4,
                   kCalStatusNotCalibratable = 5;
// Controls 11 and 12: which values are in use.
constexpr uint32_t kUseNone = 0, kUseDefault = 1, kUseCalibrated = 2;

#pragma pack(push, 1)
struct sProbeHeadRecord {
  char label[8];
  int32_t type;  // -1: empty
  float gain;
  float defaultZero;
  float defaultOffsetGain;
  float defaultSkew;
  float calGain;
  float calZero;
  float calOffsetGain;
  float calSkew;
  uint32_t attenStatus;
  sTimeStamp attenDate;
  uint32_t skewStatus;
  sTimeStamp skewDate;
};

struct sProbeAdapterSlot {
  uint32_t selection;  // index into the probe's adapter list
  uint32_t type;       // type id of the selected adapter, 0 when none
};

struct sProbeSettings {
  uint32_t type;
  char model[17];
  char serial[19];
  uint32_t descriptorWord;
  uint32_t inputKind;  // 0 single-ended, 1 differential
  sUnits units;
  sUnits probeUnits;
  float attenRatio;
  float attenDb;
  sUnits attenUnits;
  float defaultZero;
  float defaultOffsetGain;
  float calGain;
  float calZero;
  float calOffsetGain;
  sTimeStamp attenDate;
  uint32_t attenStatus;
  uint32_t attenInUse;  // control 11
  float defaultSkew;
  float calSkew;
  sTimeStamp skewDate;
  uint32_t skewStatus;
  uint32_t skewInUse;  // control 12
  sProbeAdapterSlot adapters[kProbeAdapterSlots];
  uint32_t headInUse;
  uint32_t selectedHead;
  uint32_t headType;
  uint32_t editHeadType;
  char editHeadLabel[8];
  sProbeHeadRecord heads[kProbeHeadEntries];
  // The external-scaling block (908-955), saved and restored as one piece.
  uint32_t extScaling;
  sUnits extAttenUnits;
  sUnits extUnits;
  float extRatio;
  float extDb;
  float extOffset;
  uint32_t groupSettings[kProbeSettingsGroups];
};
#pragma pack(pop)

static_assert(sizeof(sProbeHeadRecord) == 68);
static_assert(offsetof(sProbeHeadRecord, type) == 8);
static_assert(offsetof(sProbeHeadRecord, gain) == 12);
static_assert(offsetof(sProbeHeadRecord, defaultZero) == 16);
static_assert(offsetof(sProbeHeadRecord, defaultOffsetGain) == 20);
static_assert(offsetof(sProbeHeadRecord, defaultSkew) == 24);
static_assert(offsetof(sProbeHeadRecord, calGain) == 28);
static_assert(offsetof(sProbeHeadRecord, calZero) == 32);
static_assert(offsetof(sProbeHeadRecord, calOffsetGain) == 36);
static_assert(offsetof(sProbeHeadRecord, calSkew) == 40);
static_assert(offsetof(sProbeHeadRecord, attenStatus) == 44);
static_assert(offsetof(sProbeHeadRecord, attenDate) == 48);
static_assert(offsetof(sProbeHeadRecord, skewStatus) == 56);
static_assert(offsetof(sProbeHeadRecord, skewDate) == 60);

static_assert(sizeof(sProbeSettings) == 972);
static_assert(offsetof(sProbeSettings, model) == 4);
static_assert(offsetof(sProbeSettings, serial) == 21);
static_assert(offsetof(sProbeSettings, descriptorWord) == 40);
static_assert(offsetof(sProbeSettings, inputKind) == 44);
static_assert(offsetof(sProbeSettings, units) == 48);
static_assert(offsetof(sProbeSettings, probeUnits) == 64);
static_assert(offsetof(sProbeSettings, attenRatio) == 80);
static_assert(offsetof(sProbeSettings, attenDb) == 84);
static_assert(offsetof(sProbeSettings, attenUnits) == 88);
static_assert(offsetof(sProbeSettings, defaultZero) == 104);
static_assert(offsetof(sProbeSettings, defaultOffsetGain) == 108);
static_assert(offsetof(sProbeSettings, calGain) == 112);
static_assert(offsetof(sProbeSettings, calZero) == 116);
static_assert(offsetof(sProbeSettings, calOffsetGain) == 120);
static_assert(offsetof(sProbeSettings, attenDate) == 124);
static_assert(offsetof(sProbeSettings, attenStatus) == 132);
static_assert(offsetof(sProbeSettings, attenInUse) == 136);
static_assert(offsetof(sProbeSettings, defaultSkew) == 140);
static_assert(offsetof(sProbeSettings, calSkew) == 144);
static_assert(offsetof(sProbeSettings, skewDate) == 148);
static_assert(offsetof(sProbeSettings, skewStatus) == 156);
static_assert(offsetof(sProbeSettings, skewInUse) == 160);
static_assert(offsetof(sProbeSettings, adapters) == 164);
static_assert(offsetof(sProbeSettings, headInUse) == 204);
static_assert(offsetof(sProbeSettings, selectedHead) == 208);
static_assert(offsetof(sProbeSettings, headType) == 212);
static_assert(offsetof(sProbeSettings, editHeadType) == 216);
static_assert(offsetof(sProbeSettings, editHeadLabel) == 220);
static_assert(offsetof(sProbeSettings, heads) == 228);
static_assert(offsetof(sProbeSettings, extScaling) == 908);
static_assert(offsetof(sProbeSettings, extAttenUnits) == 912);
static_assert(offsetof(sProbeSettings, extUnits) == 928);
static_assert(offsetof(sProbeSettings, extRatio) == 944);
static_assert(offsetof(sProbeSettings, extDb) == 948);
static_assert(offsetof(sProbeSettings, extOffset) == 952);
static_assert(offsetof(sProbeSettings, groupSettings) == 956);

constexpr size_t kExtScalingOffset = offsetof(sProbeSettings, extScaling);
constexpr size_t kExtScalingBytes = 48;

// The records.
sProbeSettings& ProbeCurrentRecord(int32_t n);
sProbeSettings& ProbeShadowRecord(int32_t n);
const sProbeSettings& ProbeDefaultRecord();
// Current and shadow records of every input back to zeros, and the flags down (tests, start-up).
void ClearProbeRecords();

// Flags shared with the probe controls.
extern bool g_ProbeLoading;          // set during the update passes of apply, restore and reset
extern bool g_ProbeStartupDetection;  // set by the start-up detection, cleared by the restore
extern bool g_ProbeCalRunning;
extern bool g_SkewCalRunning;
// The start-up's no-restore flag: the power-off files are not applied.
extern bool g_ProbeNoRestore;

// What the records need of the probe controls (the controls of groups 5-8 and the control update
// pass); tests put their own in place.
class cProbeSettingsNeighbours {
 public:
  virtual ~cProbeSettingsNeighbours() = default;
  // Marks the probe controls of input n changed.
  virtual void MarkProbeControlsChanged(int32_t n);
  // Marks the external-scaling controls 23-28 changed.
  virtual void MarkScalingControlsChanged(int32_t n);
  // Applies the shadow values of input n (every probe control from its stored value, then the
  // update pass, groups up to 44).
  virtual void ApplyShadowValues(int32_t n);
  // Sets control `id` of input n's probe group (no flags).
  virtual void SetProbeControl(int32_t n, int32_t id, int32_t value);
  // Marks control `id` of input n for refresh at the next update pass.
  virtual void RefreshProbeControl(int32_t n, int32_t id);
};
cProbeSettingsNeighbours& ProbeSettingsNeighbours();  // never null
void InstallProbeSettingsNeighbours(std::unique_ptr<cProbeSettingsNeighbours> impl);

// Probe control ids the records name.
constexpr int32_t kPcReinit = 0, kPcSave = 1, kPcHeadType = 14, kPcExtScaling = 23,
                  kPcFirstAdapter = 29, kPcFirstGroup = 35;

// True for an input of the channel set that is present.
bool IsProbeInputPresent(int32_t n);

// ---- Accessors (input n, 0-3; the current record)
float GetProbeGain(int32_t n);
float GetEffectiveProbeGain(int32_t n);
float GetDefaultProbeGain(int32_t n);
float GetDefaultProbeAttenuation(int32_t n);
float GetCalibratedProbeGain(int32_t n);
float GetCalibratedProbeAttenuation(int32_t n);
float GetProbeHardwareAttenuation(int32_t n);
float GetProbeKind0SettingsGain(int32_t n);
float GetProbeCalAttenFactor(int32_t n);
float GetProbeCalOffset(int32_t n);
bool IsExternalScalingOn(int32_t n);
bool HasExternalScaling(int32_t n);
float GetExternalScalingOffsetRaw(int32_t n);
float GetProbeOffsetDacGain(int32_t n);
float GetProbeOffsetDacZero(int32_t n);
float GetDefaultOffsetGain(int32_t n);
float GetProbeSkew(int32_t n);
uint32_t GetAttenCalStatus(int32_t n, bool checkSelection);
uint32_t GetSkewCalStatus(int32_t n, bool checkSelection);
bool IsAttenCalibrated(int32_t n, bool checkSelection);
bool IsSkewCalibrated(int32_t n, bool checkSelection);
const sTimeStamp* GetAttenCalDate(int32_t n);
const sTimeStamp* GetSkewCalDate(int32_t n);
bool CanCalibrateAtten(int32_t n);
bool CanCalibrateSkew(int32_t n);
bool CanCalibrateAny(int32_t n);

// The gain products the default gain is made of: the settings groups' chosen factors, the
// selected adapters' gains (factors of 0 skipped; 1 without any) and the head gain.
float ProbeSettingsGainProduct(int32_t n);
float ProbeAdapterGainProduct(int32_t n);
float ProbeHeadGain(int32_t n);

// Head list.
sProbeHeadRecord* GetSelectedHeadRecord(int32_t n);
cProbeHead* GetSelectedHead(int32_t n, int32_t type);
int32_t HeadIsDifferential(int32_t n, int32_t type);
void InitHeadRecordFromProbe(int32_t type, sProbeHeadRecord* entry, cProbe* probe, cProbeHead* head);
void InitFirstHeadRecord(int32_t n);
void CompactHeadRecords(int32_t n);

const sUnits* GetProbeUnitsRecord(int32_t n);

// Adapters.
cProbeAdapter* FindFirstAdapter(int32_t n, int32_t selection);
bool FindAdapterSlot(int32_t n, uint32_t selection, int32_t* slot);
uint32_t FirstAdapterSelection(int32_t n);
bool IsAttenuatorAdapterType(uint32_t type);
bool IsAcCouplingAdapterType(uint32_t type);
bool IsExtensionAdapterType(uint32_t type);
bool HasAttenuatorAdapter(int32_t n, int32_t slotOrSelection, bool bySlot);
bool HasAcCouplingAdapter(int32_t n, int32_t slotOrSelection, bool bySlot);
bool HasExtensionAdapter(int32_t n, int32_t slotOrSelection, bool bySlot);
bool HasAcCouplingAdapterAttached(int32_t n);

// Settings groups: the index of the setting with `code` in the group control `control` (35-38)
// stands for, -1 when none.
int32_t IndexOfCtrlGrpSetting(cProbe* probe, int32_t control, int32_t code);

// Type tests of the user-defined probe toggle.
bool IsProbeRecordTyped(int32_t n);
bool IsUserProbeRecord(int32_t n);
void SetUserProbeRecord(int32_t n, bool on);

// 20 x log10(x), 0 taken as 1.
float RatioToDb(float x);

// ---- Records and files
// Copies the fields no probe control carries (type, the unit words after the first, the
// calibration values and statuses, the adapter types and the head list) / every other field.
void CopyDirectFields(sProbeSettings* to, const sProbeSettings& from);
void CopyControlFields(sProbeSettings* to, const sProbeSettings& from);
// Applies a stored record to input n (head archive, the fields no control carries, the shadow
// record and the update pass). 1.
int32_t ApplyProbeRecord(const sProbeSettings& record, int32_t n);
int32_t RestoreScalingBlock(const uint8_t* block, int32_t n);
void ResetScalingBlock(int32_t n);
void RestoreDefaultProbeRecord(int32_t n);
// 1 when the file was written.
int32_t SaveProbeRecord(int32_t n);
int32_t SaveDefaultProbeRecord(int32_t n);
int32_t SaveProbeConfig(int32_t n);
// 1 when a valid configuration file was applied.
int32_t LoadProbeConfig(int32_t n);
bool PowerOffHoldsUserProbe(int32_t n);
int32_t RestoreFromPowerOff(int32_t n);
void RestoreAllFromPowerOff();
void ResetProbeCalRecords();
