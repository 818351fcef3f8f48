// The hexadecimal keypads. CHexPad (dialog 25842) enters a 32-bit setting in hexadecimal for a
// value field in hexadecimal mode; CHexAugPad (dialog 2270) enters a hexadecimal pattern as a
// text, with "X" for a don't-care digit and "$", and keeps it for its caller (HexAugPadEdit).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "gui/keypad_dlg.h"
#include "gui/scope_controls.h"

constexpr int32_t kHexPadDialogId = 25842;
constexpr int32_t kHexAugPadId = 2270;
constexpr int32_t kHexPadDeleteId = 56686;
constexpr int32_t kHexPadClearId = 56687;
constexpr int32_t kHexPadLetterAId = 56798;  // 56798-56803: "A"-"F"
constexpr int32_t kHexPadDontCareId = 56821;
constexpr int32_t kHexPadDollarId = 56847;
// The message a value that does not fit the setting's 32 bits shows.
constexpr int32_t kMsgControlAtLimit = 23;

// What the two keypads share: the keys, their images and the character filters.
class CHexKeypadBase : public CKeyPadDlg {
 public:
  CHexKeypadBase(int32_t templateId, bool extended);

  uint32_t OnLetter(uint32_t ch) override;
  uint32_t OnDigit(uint32_t ch) override { return ch; }
  uint32_t OnOtherChar(uint32_t ch) override;
  void SetKeyImages() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  int32_t OnKeypadChar(CScopeCtrl* field, uint32_t key, uint32_t repeat, uint32_t flags) override;

 private:
  static constexpr size_t kMaxKeys = 20;
  bool extended_;
  size_t keyCount_;
  std::array<CScopeButton, kMaxKeys> keys_;
};

class CHexPad : public CHexKeypadBase {
 public:
  CHexPad();
  // The setting's value in hexadecimal, 32 bits (-1 gives FFFFFFFF).
  std::string GetInitialText() override;
  // A value wider than 32 bits is refused with the setting's limit message; the keypad stays open.
  bool CanAccept() override;
  // Unsigned settings take the value, signed ones at most 7FFFFFFF; other number types are left
  // alone.
  int32_t EndOk() override;
};

class CHexAugPad : public CHexKeypadBase {
 public:
  CHexAugPad();

  int32_t GetMaxLength() const { return maxLength_; }
  int32_t SetMaxLength(int32_t length);
  std::string GetString() const { return value_; }
  // Null means empty; an open keypad shows it at once.
  void SetString(const char* text);

  std::string GetInitialText() override { return value_; }
  BOOL OnInitDialog() override;
  int32_t EndOk() override;

 private:
  std::string value_;
  int32_t maxLength_ = 260;
};
