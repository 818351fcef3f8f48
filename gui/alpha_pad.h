// The text keypad (dialog 129, "Enter Text"): the one way the dialogs edit a text. A caller sets
// the prompt, the longest text and the starting text, the keypad runs modally, and OK hands the
// entry back. The keypad opens clear of the caller's field when given its rectangle.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_dlg.h"

constexpr int32_t kAlphaPadDialogId = 129;
// The extended hexadecimal keypad, which AlphaPadEdit hands its callers to.
constexpr int32_t kHexAugPadDialogId = 2270;
constexpr int32_t kAlphaPadEntryId = 56668;
constexpr int32_t kAlphaPadDefaultMaxLength = 260;

class CAlphaPad : public CScopeDlg {
 public:
  explicit CAlphaPad(HWND parent = HWND());

  // The screen rectangle of the caller's field (all zero: the keypad's own place).
  void SetEntryRect(const RECT& rect) { entryRect_ = rect; }
  RECT EntryRect() const { return entryRect_; }
  // Null means "Enter Text".
  void SetPrompt(const char* prompt);
  const std::string& GetPrompt() const { return prompt_; }
  // Null means empty.
  void SetText(const char* text);
  std::string GetText() const { return text_; }
  // The field holds at most maximum length - 1 characters. Setters answer the old value.
  int32_t SetMaxLength(int32_t length);
  int32_t GetMaxLength() const { return maxLength_; }
  int32_t SetMultiLine(int32_t multiLine);

  BOOL OnInitDialog() override;
  int32_t EndOk() override;

 private:
  void PlaceAgainstEntry();

  RECT entryRect_{};
  std::string prompt_ = "Enter Text";
  std::string text_;
  int32_t maxLength_ = kAlphaPadDefaultMaxLength;
  int32_t multiLine_ = 0;
};

// Edits a text on the keypad: `destination` (maximum length bytes; 260 when the length is 0 or
// less) gets the entry when the keypad ends with OK (1); cancelled, or without a registered
// keypad, the answer is 0 and the destination is untouched.
int32_t AlphaPadEdit(char* destination, const char* prompt, int32_t maxLength,
                     const char* initialText, int32_t multiLine, int32_t parentDialogId,
                     int32_t keypadDialogId);
