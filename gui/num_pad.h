// The numeric keypad (dialog 125, "Enter Value"): a number for a continuous setting, typed with
// an explicit sign, one decimal point and an exponent letter E with a signed exponent of at most
// two digits. A multiplier key (m, u, n, p, or K, M, G on settings of 1 and more) completes the
// entry and accepts it at once; Max, Min and Default fill in the setting's limits. OK converts
// the text to the setting's number type, clamped to that type's range, and writes it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "gui/keypad_dlg.h"
#include "gui/scope_controls.h"

struct sControl;

constexpr int32_t kNumPadDialogId = 125;
// A value flag of continuous settings: the keypad offers the large multipliers (K, M, G).
constexpr uint32_t kValLargeMultipliers = 0x800;

// The keypad's keys.
constexpr int32_t kNumPadDigit0Id = 56669;  // 56669-56678: "0"-"9"
constexpr int32_t kNumPadMilliId = 56679;
constexpr int32_t kNumPadMicroId = 56680;
constexpr int32_t kNumPadNanoId = 56681;
constexpr int32_t kNumPadPicoId = 56682;
constexpr int32_t kNumPadPointId = 56683;
constexpr int32_t kNumPadSignId = 56684;
constexpr int32_t kNumPadExponentId = 56685;
constexpr int32_t kNumPadDeleteId = 56686;
constexpr int32_t kNumPadClearId = 56687;
constexpr int32_t kNumPadKiloId = 57041;
constexpr int32_t kNumPadMegaId = 57042;
constexpr int32_t kNumPadGigaId = 57043;
constexpr int32_t kNumPadDefaultId = 57044;
constexpr int32_t kNumPadMinId = 57045;
constexpr int32_t kNumPadMaxId = 57046;
constexpr int32_t kNumPadSetToId = 26769;

// A raw value of a setting as a double, by the setting's number type (0 for another type).
double RawToDouble(const sControl* control, const void* raw);

class CNumPad : public CKeyPadDlg {
 public:
  explicit CNumPad(CScopeCtrl* opener = nullptr);

  // The value in the setting's own exponent format, without blanks.
  static std::string FormatForKeypad(const sControl* control, double value);
  // The keypad's text of a value: signed unless the setting shows "+/-" itself.
  static std::string FormatLimit(const sControl* control, double value);

  sKeypadEntry GetEntry(int32_t mode) override;
  std::string GetInitialText() override;
  uint32_t OnLetter(uint32_t ch) override;
  uint32_t OnDigit(uint32_t ch) override;
  uint32_t OnOtherChar(uint32_t ch) override;
  void SetKeyImages() override;
  // The sign the +- key types for the entry: '-' or '+'.
  virtual char GetSignKey();
  virtual char SignKeyFor(char sign) const { return sign == '+' ? '-' : '+'; }

  void OnStdButton(CScopeButton* button, int32_t id) override;
  int32_t OnKeypadChar(CScopeCtrl* field, uint32_t key, uint32_t repeat, uint32_t flags) override;
  int32_t EndOk() override;

 private:
  static constexpr size_t kKeyCount = 25;
  // Max, Min or Default into the field.
  void FillLimit(int32_t id);
  // The entry ends as mantissa + multiplier and is accepted.
  void ApplyMultiplier(const sKeypadEntry& entry, const char* suffix);

  std::array<CScopeButton, kKeyCount> keys_;
  CScopeGroupTitle setTo_;
};
