// The probe of one analog input: what is plugged in, described by four descriptor blocks (gain,
// input, text, capability), its accessories (adapters and heads), its selectable settings groups
// and its calibration object. The probe manager creates it from a type id (0-42):
//   cUnknownProbe   no probe, or one that cannot be used (ids 0, 2, 27-42 as 2)
//   cStandardProbe  user-defined (1) and resistor-coded (3-19) probes
//   cSmartProbe     a probe with a descriptor memory on the probe bus (20)
//   cUniqueProbe    models known by their resistor code with a built-in description (21-26)
// Every accessor tolerates an absent block and answers the defaults given with it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "probes/probe_blocks.h"

class cProbeCal;
class cProbeCtrlGrp;
class cProbeHwIF;

// Calibration results of a probe.
constexpr int32_t kProbeCalFailed = 1, kProbeCalDone = 2, kProbeCalAccepted = 4,
                  kProbeCalCancelled = 7;
// The calibration limits around the nominal value.
constexpr float kProbeCalLowLimit = 0.9f, kProbeCalHighLimit = 1.1f;
// The ranges answered when they cannot be computed.
constexpr sProbeRange kFallbackRange = {-2.5f, 2.5f, 0.0f};
constexpr int32_t kMaxProbeCtrlGrps = 4;
// The longest file name a probe builds ("Chan" + input + vendor + model + serial + suffix).
constexpr size_t kProbeFileNameSize = 96;

// An accessory: an adapter or a head, with its own copy of the descriptor.
class cProbeExtension {
 public:
  cProbeExtension(int32_t index, const sProbeAccessoryDesc& desc);
  virtual ~cProbeExtension() = default;
  int32_t GetIndex() const { return index_; }
  const sProbeAccessoryDesc& Desc() const { return desc_; }
  int32_t GetKind() const { return desc_.kind; }
  float GetGain() const { return desc_.gain; }

 private:
  int32_t index_;
  sProbeAccessoryDesc desc_;
  char vendor_[25], part_[17], longName_[35], shortName_[35];
};

class cProbeAdapter : public cProbeExtension {
 public:
  using cProbeExtension::cProbeExtension;
};

class cProbeHead : public cProbeExtension {
 public:
  cProbeHead(int32_t index, const sProbeAccessoryDesc& desc, const sProbeHeadRef& ref);
  // Kinds 18-26 are differential heads.
  int32_t IsDifferential() const;
  // By input kind: 0 single-ended, 1 differential.
  float GetBandwidth(int32_t inputKind) const { return Mode(inputKind)[0]; }
  float GetCapacitance(int32_t inputKind) const { return Mode(inputKind)[1]; }
  float GetResistance(int32_t inputKind) const { return Mode(inputKind)[2]; }

 private:
  const float* Mode(int32_t inputKind) const { return ref_.mode[inputKind == 1 ? 1 : 0]; }
  sProbeHeadRef ref_;
};

class cProbe {
 public:
  cProbe(int32_t type, int32_t input, cProbeHwIF* hw);
  virtual ~cProbe();
  cProbe(const cProbe&) = delete;
  cProbe& operator=(const cProbe&) = delete;

  // The three calibrations; results 1 failed, 2 done, 4 accepted outside the limits, 7 cancelled.
  virtual int32_t CalibrateAttenuation(float* gain);
  virtual int32_t CalibrateOffsetGain(float* offset, float* gain);
  virtual int32_t CalibrateSkew(float* skew);
  virtual sProbeRange GetDynamicRange();
  virtual sProbeRange GetOffsetRange();
  // Characters written into `buffer` (kProbeFileNameSize), 0 when the probe has no file name.
  virtual int32_t GetFileName(char* buffer) = 0;
  // 1 identified, 0 not.
  virtual int32_t Identify();
  // Block setters: each replaces the block whole; 0 for a null source.
  virtual int32_t SetGainBlock(const sProbeGainBlock* block);
  virtual int32_t SetInputBlock(const sProbeInputBlock* block);
  virtual int32_t SetTextBlock(const sProbeTextBlock* block);
  virtual int32_t SetCapabilityBlock(const sProbeCapBlock* block);
  virtual int32_t SetAccessories(const sProbeAccessoryList* list);
  virtual int32_t SetCtrlGrps(const sProbeCtrlGrpList* list, int32_t input);

  int32_t GetType() const { return type_; }
  int32_t GetInput() const { return input_; }
  int32_t HasGenericCal() const { return genericCal_; }
  cProbeCal* GetCal() const { return cal_.get(); }
  // Puts another calibration object in place (tests and the calibration pages).
  void SetCal(std::unique_ptr<cProbeCal> cal);

  // Gain block.
  float GetGain() const;
  float GetInverseGain() const;
  float GetDefaultOffset() const;
  float GetDefaultOffsetGain() const;
  float GetDefaultDelay() const;
  int32_t IsOffsetGainCalAllowed() const;
  // Input block.
  int32_t GetNameMessage() const;
  int32_t GetRequiredImpedance() const;  // 4 without a block
  int32_t GetRequiredCoupling() const;   // 8 without a block
  const sUnits* GetUnits() const;
  const sUnits* GetSecondUnits() const;
  int32_t GetInputFlags() const;
  bool ImpedanceApplies() const { return (GetInputFlags() & kInputImpedanceApplies) != 0; }
  bool CouplingApplies() const { return (GetInputFlags() & kInputCouplingApplies) != 0; }
  bool FixesImpedance() const { return (GetInputFlags() & kInputFixesImpedance) != 0; }
  bool FixesCoupling() const { return (GetInputFlags() & kInputFixesCoupling) != 0; }
  bool SecondUnitsApply() const { return (GetInputFlags() & kInputSecondUnitsApply) != 0; }
  // Text block ("" and 0 without it; mode code 8).
  const char* GetVendor() const;
  const char* GetModel() const;
  const char* GetDescription() const;
  const char* GetSerial() const;
  int32_t GetSerialSuffix() const;
  int32_t GetModeCode() const;
  float GetBandwidth() const;
  float GetResistance() const;
  float GetCapacitance() const;
  float GetMaxInput() const;
  // The text block's model when not empty; without a text block the type's display name for ids
  // 0-19; otherwise "Unknown probe".
  const char* GetModelName() const;
  // Capability block (0 without it).
  int32_t GetFlag0() const;
  int32_t GetModeFlagA() const;
  int32_t GetModeFlagB() const;
  int32_t GetFlag3() const;
  int32_t GetRangeMode() const;
  int32_t GetInvertOffset() const;
  // A range of the capability block ({0, 0, 0} without it).
  sProbeRange GetRange(int32_t which) const;
  sProbeRange GetCommonModeRange();
  sProbeRange GetCommonModeOffsetRange();

  // Accessories.
  int32_t GetAdapterCount() const { return static_cast<int32_t>(adapters_.size()); }
  cProbeAdapter* GetAdapter(int32_t i) const;
  int32_t GetDefaultAdapter() const { return defaultAdapter_; }
  int32_t GetAdapterFlag() const { return adapterFlag_; }
  // Index of the first adapter of kind 6 (AC coupler), -1 when none.
  int32_t FindAcCoupler() const;
  int32_t GetHeadCount() const { return static_cast<int32_t>(heads_.size()); }
  cProbeHead* GetHead(int32_t i) const;
  int32_t GetDefaultHead() const { return defaultHead_; }
  int32_t GetHeadFlag() const { return headFlag_; }

  // Settings groups.
  int32_t GetCtrlGrpCount() const { return static_cast<int32_t>(groups_.size()); }
  cProbeCtrlGrp* GetCtrlGrp(int32_t i) const;
  cProbeCtrlGrp* FindCtrlGrp(int32_t kind) const;
  // 0 (code 0) without a group of the kind; else 1 with the current setting's code (0 when the
  // read index is out of range).
  int32_t GetCtrlGrpSetting(int32_t kind, int32_t* code) const;
  int32_t GetImpedanceSetting(int32_t* code) const { return GetCtrlGrpSetting(kGrpImpedance, code); }
  // The input-mode group (kind 3): true with its current setting's code.
  bool GetInputModeCode(int32_t* code) const { return GetCtrlGrpSetting(kGrpCoupling, code) != 0; }

  // The two smart models whose offset is set over the probe bus.
  bool IsI2COffsetModel() const;
  void ResetI2COffsetModel();
  bool IsQ4897WithAdapter() const;

  const sProbeGainBlock* GainBlock() const { return gain_.get(); }
  const sProbeInputBlock* InputBlock() const { return inputBlock_.get(); }
  const sProbeTextBlock* TextBlock() const { return text_.get(); }
  const sProbeCapBlock* CapBlock() const { return cap_.get(); }

 protected:
  // Installs the built-in gain and input blocks of `id`: 1 when both were set.
  int32_t SetBuiltInBlocks(int32_t id);
  // Builds the file name and hands it to the calibration object.
  void NameCalibrationLog();
  int32_t MapCalResult(int32_t result, float value, float nominal);
  // Product of the selected adapters' and settings groups' gains (input's record).
  float AccessoryGainProduct() const;

  std::unique_ptr<sProbeTextBlock> text_;
  std::unique_ptr<sProbeGainBlock> gain_;

 private:
  std::unique_ptr<cProbeCal> cal_;
  int32_t type_;
  int32_t input_;
  int32_t genericCal_;
  std::unique_ptr<sProbeInputBlock> inputBlock_;
  std::unique_ptr<sProbeCapBlock> cap_;
  std::vector<std::unique_ptr<cProbeAdapter>> adapters_;
  int32_t defaultAdapter_ = 0, adapterFlag_ = 0;
  std::vector<std::unique_ptr<cProbeHead>> heads_;
  int32_t defaultHead_ = 0, headFlag_ = 0;
  std::vector<std::unique_ptr<cProbeCtrlGrp>> groups_;
};

class cUnknownProbe : public cProbe {
 public:
  using cProbe::cProbe;
  int32_t CalibrateOffsetGain(float* offset, float* gain) override;
  int32_t GetFileName(char* buffer) override;
};

class cStandardProbe : public cProbe {
 public:
  using cProbe::cProbe;
  int32_t CalibrateOffsetGain(float* offset, float* gain) override;
  int32_t GetFileName(char* buffer) override;
  int32_t Identify() override;
};

class cUniqueProbe : public cProbe {
 public:
  using cProbe::cProbe;
  int32_t GetFileName(char* buffer) override;
  int32_t Identify() override;
};

class cSmartProbe : public cProbe {
 public:
  using cProbe::cProbe;
  int32_t GetFileName(char* buffer) override;
  int32_t Identify() override;
  // Why the last identification failed ("" after a success).
  const char* GetIdentifyError() const { return error_; }

 private:
  const char* error_ = "";
};

// A new probe object of the class the type id stands for; null for ids outside 0-42.
std::unique_ptr<cProbe> CreateProbeObject(int32_t input, int32_t type, cProbeHwIF* hw);

// Where smart-probe identification writes the last descriptor image it read.
constexpr char kProbeImageFile[] = "C:\\scope\\temp\\probeeeprom.dat";
