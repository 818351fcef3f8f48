// The base of the value keypads (numeric and hexadecimal): a small modal dialog with one entry
// field and a grid of drawn keys. A key does not edit the text itself: it gives the field the
// focus and presses a real key there, and every character the field gets passes the keypad's
// character filters first. Keys and a keyboard therefore go through one path, and the entry rules
// live in the filters of the derived keypads. OK writes the value into the opener's record.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_dlg.h"
#include "gui/scope_keypad_text.h"

class CScopeCtrl;

// The entry field of every keypad.
constexpr int32_t kKeypadEntryId = 56668;
// The entry field never holds more.
constexpr int32_t kKeypadEntryLimit = 20;
// The exponent position of an entry without an exponent letter.
constexpr int32_t kNoExponent = INT32_MIN;

// The entry as a filter sees it.
struct sKeypadEntry {
  std::string text;  // upper-cased
  int32_t length = 0;
  int32_t selStart = 0;
  int32_t selEnd = 0;
  int32_t exponentPos = kNoExponent;
};

// Where a keypad opens beside its opener's screen rectangle: its entry field (whose top lies
// `fieldOffset` below the dialog's top) level with the opener, `gap` pixels to its right, or on its
// left when the screen has no room there; wholly on the screen. `height` is the keypad's height.
POINT PlaceBesideOpener(const RECT& opener, int32_t width, int32_t height, int32_t fieldOffset, int32_t gap);

class CKeyPadDlg : public CScopeDlg {
 public:
  // What GetText answers: the whole text, or the text with the selection removed.
  static constexpr int32_t kWholeText = 0;
  static constexpr int32_t kWithoutSelection = 1;

  CKeyPadDlg(int32_t templateId, CScopeCtrl* opener);

  // Set by the opener before each opening: itself (its record is the value), its rectangle on
  // the screen and the name of the value. A field that opens the keypad through the dialog
  // manager is taken as the opener when none was set.
  void SetOpener(CScopeCtrl* opener, const RECT& entryRect, const std::string& prompt);
  CScopeCtrl* Opener() const { return opener_; }
  std::string GetPrompt() const { return prompt_; }
  RECT EntryRect() const { return entryRect_; }
  CScopeKeypadText& EntryField() { return entry_; }

  std::string GetText(int32_t mode, int32_t* selStart, int32_t* selEnd);
  virtual sKeypadEntry GetEntry(int32_t mode);
  // Writes the text with the caret at `caret` unless `pass` is nonzero or the text is empty.
  virtual void SetEntry(uint32_t pass, const std::string& text, int32_t caret);
  // Edits the text without the selection by one character (0 none, 8 backspace).
  virtual void InsertChar(uint32_t ch);
  virtual std::string GetInitialText() = 0;
  virtual uint32_t OnLetter(uint32_t ch) { return ch; }
  virtual uint32_t OnDigit(uint32_t ch) { return ch; }
  virtual uint32_t OnOtherChar(uint32_t ch) { return ch; }
  virtual void SetKeyImages() {}
  virtual void PlaceDialog();

  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  void OnControlChanged(CScopeCtrl* /*changed*/) override {}
  int32_t OnKeypadChar(CScopeCtrl* field, uint32_t key, uint32_t repeat, uint32_t flags) override;

 protected:
  // The opener's settings record (null without an opener).
  sControl* OpenerRecord() const;
  // Hands a character to the filter of its class: digits, letters or the others.
  int32_t FilterByClass(uint32_t key);
  // The Clear key: an empty field with the focus.
  void ClearEntry();
  // The dialog's OK action (the OK key, Enter, a multiplier), taken only when the entry can be
  // accepted.
  void AcceptEntry();
  // Whether OK may end the keypad with this entry; a keypad that refuses says why itself.
  virtual bool CanAccept() { return true; }
  void SetEntryText(const std::string& text);

 private:
  void TakeRequest();

  CScopeKeypadText entry_;
  std::string prompt_;
  CScopeCtrl* opener_;
  RECT entryRect_{};
  bool openerSet_ = false;
};
