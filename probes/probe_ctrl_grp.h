// A probe's selectable settings group (gain, attenuation, input impedance, coupling, bandwidth
// limit, high-frequency limit): the settings of a bus register (cProbeI2CCtrlGrp) or of the two
// probe lines (cProbeSwitchCtrlGrp). Created from the group descriptors of the probe's type or
// model; the current index starts at 0 and nothing is written to the probe at creation.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "probes/probe_blocks.h"

class cProbeCtrlGrp {
 public:
  // Setting and group names keep at most this many characters.
  static constexpr size_t kSettingNameChars = 23;
  static constexpr size_t kGroupNameChars = 31;

  cProbeCtrlGrp(const sProbeCtrlGrpDesc& desc, int32_t input);
  virtual ~cProbeCtrlGrp() = default;
  // 1 done, 0 refused.
  virtual int32_t Select(int32_t index) = 0;
  // The index of the setting the probe is in, or the count when none matches.
  virtual int32_t ReadCurrent() = 0;

  int32_t GetCount() const { return static_cast<int32_t>(settings_.size()); }
  const char* GetName() const { return name_; }
  int32_t GetKind() const { return kind_; }
  int32_t GetInput() const { return input_; }
  uint16_t GetBusAddress() const { return address_; }
  bool IsWriteOnly() const { return (flags_ & kGrpWriteOnly) != 0; }
  bool IsReadOnly() const { return (flags_ & kGrpReadOnly) != 0; }
  bool HasDialogFlag() const { return (flags_ & kGrpDialogFlag) != 0; }
  int32_t GetCurrent() const { return current_; }
  const sProbeSettingDesc* GetSetting(int32_t i) const;
  const char* GetSettingName(int32_t i) const;
  // -1 when i is out of range.
  int32_t GetSettingCode(int32_t i) const;
  // An out-of-range i means the current setting (read from the probe first for a read-only
  // group); -1 when that fails.
  float GetSettingGain(int32_t i);
  // The current setting's value (read first for a read-only group); -1 when none matches.
  float GetCurrentValue();
  void Rename(const char* name);

 protected:
  int32_t current_ = 0;
  std::vector<sProbeSettingDesc> settings_;
  std::vector<std::unique_ptr<char[]>> names_;

 private:
  // The current index, re-read first for a read-only group; -1 when it matches no setting.
  int32_t CurrentIndex();

  uint16_t address_;
  char name_[kGroupNameChars + 1] = {};
  int32_t kind_, flags_, input_;
};

class cProbeI2CCtrlGrp : public cProbeCtrlGrp {
 public:
  using cProbeCtrlGrp::cProbeCtrlGrp;
  static constexpr double kSelectWait = 0.05;
  int32_t Select(int32_t index) override;
  int32_t ReadCurrent() override;
};

class cProbeSwitchCtrlGrp : public cProbeCtrlGrp {
 public:
  using cProbeCtrlGrp::cProbeCtrlGrp;
  int32_t Select(int32_t index) override;
  int32_t ReadCurrent() override;
};

// A group of the kind the descriptor says (switch groups have bus address 0xFFFF).
std::unique_ptr<cProbeCtrlGrp> MakeProbeCtrlGrp(const sProbeCtrlGrpDesc& desc, int32_t input);
