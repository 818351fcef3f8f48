// The text keypad (dialog 129, "Enter Text"): the one way the dialogs edit a text. A caller sets
// the prompt, the longest text and the starting text, the keypad runs modally, and OK hands the
// entry back. Its keys press real keys in the entry field (one line, or several in multi-line
// mode), whose characters pass the keypad's filter; Caps Lock and Shift choose the keys'
// characters. The keypad opens clear of the caller's field when given its rectangle.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_keypad_text.h"

constexpr int32_t kAlphaPadDialogId = 129;
// The extended hexadecimal keypad, which AlphaPadEdit hands its callers to.
constexpr int32_t kHexAugPadDialogId = 2270;
constexpr int32_t kAlphaPadEntryId = 56668;
constexpr int32_t kAlphaPadMultiLineEntryId = 56787;
constexpr int32_t kAlphaPadDefaultMaxLength = 260;
constexpr int32_t kAlphaPadKeysFrameId = 25596;
constexpr int32_t kAlphaPadSpaceId = 56864;
constexpr int32_t kAlphaPadShiftId = 56865;
constexpr int32_t kAlphaPadCapsId = 56866;
constexpr int32_t kAlphaPadBackId = 56867;
constexpr int32_t kAlphaPadReturnId = 56868;
// The Caps key's pictures with Caps Lock off and on.
constexpr uint32_t kCapsOffImage = 470;
constexpr uint32_t kCapsOnImage = 472;

// One key of the text keypad: its button, its picture and its characters without and with Shift
// (blank for the keys that press a key of their own).
struct sAlphaKey {
  int32_t id;
  uint32_t image;
  char plain;
  char shifted;
};

class CAlphaPad : public CScopeDlg {
 public:
  // The rows of the key table.
  static constexpr size_t kKeyTableRows = 71;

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
  int32_t ShiftState() const { return shiftState_; }
  int32_t HeightDifference() const { return heightDifference_; }
  const std::vector<sAlphaKey>& KeyTable() const { return keyTable_; }
  // The button of a key id (null when the template lacks it).
  CScopeButton* Key(int32_t id);

  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnControlChanged(CScopeCtrl* /*changed*/) override {}
  int32_t OnKeypadChar(CScopeCtrl* field, uint32_t key, uint32_t repeat, uint32_t flags) override;
  int32_t OnKeypadKey(CScopeCtrl* field, uint32_t key, uint32_t repeat, uint32_t flags,
                      int32_t down) override;
  int32_t EndOk() override;
  int32_t EndCancel() override;

 private:
  // The keys the template holds (70 of the table's 71).
  static constexpr size_t kKeyCount = 70;

  void PlaceDialog();
  void SyncEntry();
  // Writes what the Caps key shows.
  void ShowCapsImage(bool capsOn);
  // Whether a key id is one of the template's keys.
  int32_t KeyIndex(int32_t id) const;
  int32_t Limit() const;

  CScopeGroupTitle frame_;
  CScopeKeypadText singleLine_;
  CScopeKeypadText multiLineField_;
  CScopeKeypadText* active_ = &singleLine_;
  std::array<CScopeButton, kKeyCount> keys_;
  std::vector<int32_t> keyIds_;
  std::string prompt_ = "Enter Text";
  std::string text_;
  int32_t shiftState_ = 0;
  int32_t maxLength_ = kAlphaPadDefaultMaxLength;
  RECT entryRect_{};
  int32_t multiLine_ = 0;
  int32_t heightDifference_ = 0;
  std::vector<CScopeCtrl*> movable_;
  uint32_t lastChar_ = 0;
  std::vector<sAlphaKey> keyTable_;
};

// Edits a text on the keypad: `destination` (maximum length bytes; 260 when the length is 0 or
// less) gets the entry when the keypad ends with OK (1); cancelled, without a registered keypad,
// or when the entry is one of the credits phrases, the answer is 0 (the destination holds the
// phrase then, and is untouched otherwise). Keypad 2270 edits on the extended hexadecimal keypad.
int32_t AlphaPadEdit(char* destination, const char* prompt, int32_t maxLength,
                     const char* initialText, int32_t multiLine, int32_t parentDialogId,
                     int32_t keypadDialogId);
// The same on the extended hexadecimal keypad.
int32_t HexAugPadEdit(char* destination, const char* prompt, int32_t maxLength,
                      const char* initialText, int32_t parentDialogId);
// The hidden switch of the "Credits..." menu command: the first phrase shows it, the second hides
// it again; true when the text was the phrase that switched it.
bool CheckCreditsPhrase(const char* text);
