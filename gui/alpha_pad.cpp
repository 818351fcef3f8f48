/*
 * Runs a modal on-screen keypad and copies the edited text into the caller's buffer. AlphaPadEdit
 * sets prompt, length, text and line mode on the registered CAlphaPad before opening it, because
 * OnInitDialog reads them to choose and lay out the entry field. Key buttons press or type into
 * that field, and OnKeypadKey and OnKeypadChar follow the Shift state and filter the characters.
 * EndOk saves the entry in text_, from where HandOver copies it out and tests it for a credits
 * phrase.
 */
#include "gui/alpha_pad.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "core/credits_menu.h"
#include "core/message_dialog.h"
#include "gui/dlg_mgr.h"
#include "gui/hex_pads.h"
#include "gui/keypad_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace {

// The keypad opens this far to the right of the caller's field.
constexpr int32_t kEntryGap = 5;
constexpr char kEnter = '\r';
// GetKeyState reports a key held down in this high bit and a lock key's on state in bit 0, so
// Shift is tested with this mask and Caps Lock with 1.
constexpr uint32_t kKeyDownBit = 0x8000;
// The entry field's colours (palette indexes).
constexpr int32_t kEntryTextColour = 0;
constexpr int32_t kEntryBackColour = 19;
// Show states: hidden, shown and live.
constexpr int32_t kHidden = 0;
constexpr int32_t kLive = 3;

// The two phrases of the hidden credits switch.
constexpr const char* kCreditsOnPhrase = "Open Sesame Quokka Vaults Zipsy";
constexpr const char* kCreditsOffPhrase = "Shut Sesame Quokka Vault Zip";

constexpr const char* kIllegalCharTitle = "Text Entry Error";
// The % is the place of the rejected character. OnKeypadChar replaces it without checking that it
// was found, so the text must keep one.
constexpr const char* kIllegalCharText = "Illegal Character: %\n\nThis character is not permitted here.";

// The keys' geometry (dialog units).
constexpr int kKeyX0 = 13, kKeyStep = 16, kKeySize = 12;
constexpr int kDigitRowY = 34;
constexpr int kLetterRowY[] = {56, 72, 88};
constexpr int kPunctRowY[] = {111, 127, 143};
constexpr int kBottomRowY = 166;

// Ids and images run on without gaps, and a key's pair is the first value plus its offset: 'c' is
// offset 2, so id 56800 and image 414. The digits count from '0'.
constexpr int32_t kFirstLetterId = 56798;
constexpr int32_t kFirstDigitId = 56824;
constexpr uint32_t kFirstLetterImage = 412;
constexpr uint32_t kFirstDigitImage = 438;
constexpr int kLetters = 26;
constexpr int kDigits = 10;

struct sPunctKey {
  int32_t id;
  char ch;
  uint32_t image;
};
// The order here is the order on the pad, ten keys to a row. The 30 entries fill the three rows of
// kPunctRowY; a 31st would need another row there.
constexpr sPunctKey kPunctKeys[] = {
    {56834, ',', 454}, {56835, '.', 455}, {56836, ':', 456}, {56837, ';', 685}, {56838, '+', 466},
    {56839, '=', 467}, {56840, '?', 687}, {56841, '"', 688}, {56842, '\'', 689}, {56843, '|', 690},
    {56844, '!', 448}, {56845, '@', 449}, {56846, '#', 450}, {56847, '$', 451}, {56848, '%', 452},
    {56849, '^', 683}, {56850, '&', 453}, {56851, '*', 684}, {56852, '-', 464}, {56853, '_', 465},
    {56854, '(', 458}, {56855, ')', 459}, {56856, '{', 460}, {56857, '}', 461}, {56858, '[', 462},
    {56859, ']', 463}, {56860, '<', 691}, {56861, '>', 692}, {56862, '/', 686}, {56863, '\\', 457},
};

// Builds 26 letters, 10 digits, 30 punctuation keys and 5 special ones, 71 rows in all. Shift,
// Caps, Back and Return have 0 as their character, by which OnStdButton tells them from typing
// keys.
std::vector<sAlphaKey> BuildKeyTable() {
  std::vector<sAlphaKey> t;
  for (int k = 0; k < kLetters; ++k)
    t.push_back({kFirstLetterId + k, kFirstLetterImage + static_cast<uint32_t>(k),
                 static_cast<char>('a' + k), static_cast<char>('A' + k)});
  for (int k = 0; k < kDigits; ++k)
    t.push_back({kFirstDigitId + k, kFirstDigitImage + static_cast<uint32_t>(k),
                 static_cast<char>('0' + k), static_cast<char>('0' + k)});
  for (const sPunctKey& p : kPunctKeys) t.push_back({p.id, p.image, p.ch, p.ch});
  t.push_back({kAlphaPadSpaceId, 468, ' ', ' '});
  t.push_back({kAlphaPadShiftId, 469, 0, 0});
  t.push_back({kAlphaPadCapsId, kCapsOffImage, 0, 0});
  t.push_back({kAlphaPadBackId, 471, 0, 0});
  t.push_back({kAlphaPadReturnId, 644, 0, 0});
  return t;
}

// Both entry fields start at the same place and differ in height, 12 against 46 units;
// OnInitDialog shows one and hides the other. There is no button for Shift, so 70 of the 71 table
// rows find a key here.
ui::DialogTemplate KeypadTemplate() {
  constexpr DWORD key = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.cx = 183;
  t.cy = 215;
  t.caption = "Enter Text";
  t.items = {
      {WC_BUTTON, "", kAlphaPadKeysFrameId, WS_VISIBLE | BS_GROUPBOX, 0, 5, 1, 172, 185},
      {WC_EDIT, "", kAlphaPadEntryId, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 13,
       12, 156, 12},
      {WC_EDIT, "", kAlphaPadMultiLineEntryId,
       WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 13,
       12, 156, 46},
  };
  auto add = [&](const std::string& text, int32_t id, int x, int y, int cx) {
    t.items.push_back({WC_BUTTON, text, id, key, 0, x, y, cx, kKeySize});
  };
  for (int k = 0; k < kDigits; ++k) {
    const int digit = (k + 1) % kDigits;  // "1"-"9", then "0"
    add(std::to_string(digit), kFirstDigitId + digit, kKeyX0 + kKeyStep * k, kDigitRowY, kKeySize);
  }
  constexpr int kLettersPerRow = 9;
  // Nine letters to a row: 'K' is k = 10, so row 1 and column 1, at x 29 and y 72.
  for (int k = 0; k < kLetters; ++k)
    add(std::string(1, static_cast<char>('A' + k)), kFirstLetterId + k,
        kKeyX0 + kKeyStep * (k % kLettersPerRow), kLetterRowY[k / kLettersPerRow], kKeySize);
  // The last letter row has only eight letters, so its ninth column, x = 13 + 16 * 8 = 141, is
  // free for this key.
  add("Return", kAlphaPadReturnId, 141, kLetterRowY[2], 28);
  constexpr int kPunctPerRow = 10;
  for (int k = 0; k < static_cast<int>(std::size(kPunctKeys)); ++k)
    add(std::string(1, kPunctKeys[k].ch), kPunctKeys[k].id, kKeyX0 + kKeyStep * (k % kPunctPerRow),
        kPunctRowY[k / kPunctPerRow], kKeySize);
  add("Caps", kAlphaPadCapsId, 13, kBottomRowY, 44);
  add("Space", kAlphaPadSpaceId, 61, kBottomRowY, 76);
  add("Back", kAlphaPadBackId, 141, kBottomRowY, 28);
  t.items.push_back({WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 5, 194, 44, 14});
  t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 133, 194, 44, 14});
  return t;
}

bool HasTemplateItem(const ui::DialogTemplate& t, int32_t id) {
  return std::any_of(t.items.begin(), t.items.end(),
                     [id](const ui::DialogItemTemplate& item) { return item.id == id; });
}

bool IsZero(const RECT& r) { return !r.left && !r.top && !r.right && !r.bottom; }

}  // namespace

// Gives buttons to the table's keys in table order. keyIds_[i] names the key that keys_[i] serves,
// and KeyIndex relies on the two staying parallel. The buttons sit in a fixed array, so the
// addresses put into the rows stay valid while the list grows.
CAlphaPad::CAlphaPad(HWND parent) : CScopeDlg(kAlphaPadDialogId, parent), keyTable_(BuildKeyTable()) {
  SetTemplate(KeypadTemplate());
  std::vector<sDlgCtrlEntry> rows;
  rows.push_back({&frame_, kAlphaPadKeysFrameId, 0});
  rows.push_back({&singleLine_, kAlphaPadEntryId, 1});
  rows.push_back({&multiLineField_, kAlphaPadMultiLineEntryId, 1});
  // Rows whose button the template lacks are skipped.
  for (const sAlphaKey& k : keyTable_) {
    // The count test keeps the index below inside keys_, which has exactly kKeyCount buttons.
    if (!HasTemplateItem(Template(), k.id) || keyIds_.size() >= kKeyCount) continue;
    rows.push_back({&keys_[keyIds_.size()], k.id, 1});
    keyIds_.push_back(k.id);
  }
  rows.push_back({});
  SetControlTable(rows.data());
}

int32_t CAlphaPad::KeyIndex(int32_t id) const {
  const auto it = std::find(keyIds_.begin(), keyIds_.end(), id);
  return it == keyIds_.end() ? -1 : static_cast<int32_t>(it - keyIds_.begin());
}

// Null is an ordinary answer, as for Shift, which has no button, so callers test it before use.
CScopeButton* CAlphaPad::Key(int32_t id) {
  const int32_t k = KeyIndex(id);
  return k < 0 ? nullptr : &keys_[static_cast<size_t>(k)];
}

// One place of the maximum length is kept for the closing zero: 260 allows 259 characters, and 1
// allows none.
int32_t CAlphaPad::Limit() const { return std::max(maxLength_ - 1, 0); }

void CAlphaPad::SetPrompt(const char* prompt) {
  prompt_ = prompt ? prompt : "Enter Text";
  if (Hwnd()) ui::SetWindowText(Hwnd(), prompt_.c_str());
}

void CAlphaPad::SetText(const char* text) {
  text_ = text ? text : "";
  SyncEntry();
}

void CAlphaPad::SyncEntry() {
  // Without a window only text_ holds the text, and OnInitDialog writes it into the field later.
  if (HWND field = active_->Hwnd()) ui::SetWindowText(field, text_.c_str());
}

int32_t CAlphaPad::SetMaxLength(int32_t length) {
  return std::exchange(maxLength_, length > 0 ? length : kAlphaPadDefaultMaxLength);
}

// Takes effect at the next opening, since OnInitDialog is where the field is chosen and the keys
// are moved. OnKeypadChar, however, reads the new value at once.
int32_t CAlphaPad::SetMultiLine(int32_t multiLine) { return std::exchange(multiLine_, multiLine); }

void CAlphaPad::ShowCapsImage(bool capsOn) {
  if (CScopeButton* caps = Key(kAlphaPadCapsId)) caps->SetImage(capsOn ? kCapsOnImage : kCapsOffImage, 1);
}

BOOL CAlphaPad::OnInitDialog() {
  RECT single{}, multi{};
  ui::GetWindowRect(ui::GetDlgItem(Hwnd(), kAlphaPadEntryId), &single);
  ui::GetWindowRect(ui::GetDlgItem(Hwnd(), kAlphaPadMultiLineEntryId), &multi);
  // The two fields share their top edge, so the difference of the bottoms is the extra height that
  // the frame, the keys and the dialog need. PlaceDialog uses it too, so it is set first.
  heightDifference_ = multiLine_ ? multi.bottom - single.bottom : 0;
  if (!IsZero(entryRect_)) PlaceDialog();
  CScopeDlg::OnInitDialog();
  // The object outlives one opening, so the list is filled only the first time; otherwise each
  // button would be listed twice and moved twice.
  if (movable_.empty()) {
    for (size_t k = 0; k < keyIds_.size(); ++k) movable_.push_back(&keys_[k]);
    for (int32_t id : {IDOK, IDCANCEL})
      if (CScopeButton* b = StdButton(id)) movable_.push_back(b);
  }
  CScopeButton* returnKey = Key(kAlphaPadReturnId);
  if (!multiLine_) {
    active_ = &singleLine_;
    singleLine_.Show(kLive);
    multiLineField_.Show(kHidden);
    if (returnKey) returnKey->Show(kHidden);
  } else {
    GrowDialog(0, heightDifference_);
    frame_.Grow(0, heightDifference_);
    // MoveControlsBy gets no count and needs the null at the end. It goes into a copy so that
    // movable_ itself holds only real controls.
    std::vector<CScopeCtrl*> list = movable_;
    list.push_back(nullptr);
    MoveControlsBy(list.data(), 0, heightDifference_);
    active_ = &multiLineField_;
    if (HWND field = multiLineField_.Hwnd())
      ui::SetWindowLongPtr(field, GWL_STYLE, ui::GetWindowLongPtr(field, GWL_STYLE) | WS_VSCROLL | WS_HSCROLL);
    multiLineField_.Show(kLive);
    singleLine_.Show(kHidden);
    if (returnKey) returnKey->Show(kLive);
  }
  ui::SetWindowText(Hwnd(), prompt_.c_str());
  for (const sAlphaKey& k : keyTable_)
    if (CScopeButton* b = Key(k.id)) b->SetImage(k.image, 1);
  const bool capsOn = (ui::GetKeyState(VK_CAPITAL) & 1) != 0;
  shiftState_ = ((ui::GetKeyState(VK_SHIFT) & kKeyDownBit) != 0 || capsOn) ? 1 : 0;
  // The loop above has just given the Caps key its off picture from the table, so only the on
  // state needs a change.
  if (capsOn) ShowCapsImage(true);
  HWND field = active_->Hwnd();
  // Cuts only what is shown; text_ keeps its full length until OK replaces it.
  const std::string shown = text_.substr(0, static_cast<size_t>(Limit()));
  if (field) ui::SetWindowText(field, shown.c_str());
  active_->SetTextColor(kEntryTextColour);
  active_->SetBkColor(kEntryBackColour, true);
  if (field) {
    // An edit control takes a limit of 0 as its largest possible size, so at least 1 is sent. With
    // a maximum length of 1 the field accepts a character, which EndOk cuts off again.
    ui::SendMessage(field, EM_LIMITTEXT, static_cast<WPARAM>(std::max(Limit(), 1)), 0);
    // Selects the whole text, so the first character typed replaces it.
    ui::SendMessage(field, EM_SETSEL, 0, -1);
    ui::SendMessage(field, EM_SCROLLCARET, 0, 0);
    ui::SetFocus(field);
  }
  // FALSE tells the dialog procedure's caller that the focus is already set; TRUE would let
  // Windows move it to the first control.
  return FALSE;
}

// Works out the place for a dialog that has not grown yet, so the extra height of multi-line mode
// is added by hand. The field's offset from the dialog's top is passed along for lining it up with
// the caller's field.
void CAlphaPad::PlaceDialog() {
  ResetPosition();
  const RECT dialog = GetDialogRect();
  RECT field{};
  ui::GetWindowRect(ui::GetDlgItem(Hwnd(), kAlphaPadEntryId), &field);
  const POINT at = PlaceBesideOpener(entryRect_, dialog.right - dialog.left,
                                     dialog.bottom - dialog.top + heightDifference_, field.top - dialog.top, kEntryGap);
  SetDefaultPosition(at.x, at.y);
}

// The special keys are sent to the entry field as key presses instead of changing text_ or
// shiftState_ here. OK and Cancel are not in the key table and go on to the base class.
void CAlphaPad::OnStdButton(CScopeButton* button, int32_t id) {
  switch (id) {
    case kAlphaPadShiftId: active_->SendKey(VK_SHIFT, false); return;
    case kAlphaPadCapsId: active_->SendKey(VK_CAPITAL, false); return;
    case kAlphaPadBackId: active_->SendKey(VK_BACK, false); return;
    case kAlphaPadReturnId: active_->SendKey(VK_RETURN, false); return;
    default: break;
  }
  const auto key = std::find_if(keyTable_.begin(), keyTable_.end(),
                                [id](const sAlphaKey& k) { return k.id == id; });
  if (key != keyTable_.end() && key->plain) {
    // With shiftState_ at 1 the 'a' key types 'A'. Digits and punctuation have the same character
    // in both places, so the state does not matter to them.
    active_->TypeChar(shiftState_ ? key->shifted : key->plain);
    return;
  }
  CScopeDlg::OnStdButton(button, id);
}

int32_t CAlphaPad::OnKeypadKey(CScopeCtrl*, uint32_t key, uint32_t, uint32_t, int32_t down) {
  // Runs for press and release alike, and reads the real key state each time instead of toggling a
  // flag.
  if (key == VK_SHIFT) shiftState_ = (ui::GetKeyState(VK_SHIFT) & kKeyDownBit) != 0 ? 1 : 0;
  // Only the press counts, because the lock changes once for each press and not again on release.
  if (key == VK_CAPITAL && down) {
    const bool capsOn = (ui::GetKeyState(VK_CAPITAL) & 1) != 0;
    shiftState_ = capsOn ? 1 : 0;
    ShowCapsImage(capsOn);
  }
  return static_cast<int32_t>(key);
}

int32_t CAlphaPad::OnKeypadChar(CScopeCtrl*, uint32_t key, uint32_t, uint32_t) {
  // Several lines need Enter as a line break, so here it does not close the keypad, and the
  // character filter below is skipped as well.
  if (multiLine_) {
    lastChar_ = key;
    return static_cast<int32_t>(key);
  }
  if (key == static_cast<uint32_t>(kEnter)) {
    CloseWithOk();
    return static_cast<int32_t>(key);
  }
  if (key == '`' || key == '~') {
    std::string text = kIllegalCharText;
    text.replace(text.find('%'), 1, 1, static_cast<char>(key));
    ShowMessageBox(DialogId(), text.c_str(), kIllegalCharTitle, true, false, false, 0, 0, 0, "OK",
                   "Cancel");
    // The message box took the focus; without this the next key would not reach the entry field.
    if (HWND field = active_->Hwnd()) ui::SetFocus(field);
    return 0;
  }
  return static_cast<int32_t>(key);
}

int32_t CAlphaPad::EndOk() {
  std::string entry = active_->Hwnd() ? ui::GetWindowTextString(active_->Hwnd()) : std::string();
  // Cuts to the limit once more, since the field may hold more than Limit() allows: maximum length
  // 1 lets one character in, and the entry ends up empty.
  if (entry.size() > static_cast<size_t>(Limit())) entry.resize(static_cast<size_t>(Limit()));
  text_ = entry;
  SyncEntry();
  lastChar_ = 0;
  return CScopeDlg::EndOk();
}

// text_ is left alone, so after a cancel it still holds the starting text and not what was typed.
int32_t CAlphaPad::EndCancel() {
  lastChar_ = 0;
  return CScopeDlg::EndCancel();
}

bool CheckCreditsPhrase(const char* text) {
  if (!text) return false;
  // Only the phrase that would change the present state is compared, letter for letter. Entering
  // the first phrase while the menu is already shown is therefore ordinary text.
  const char* phrase = CreditsMenuShown() ? kCreditsOffPhrase : kCreditsOnPhrase;
  if (std::strcmp(text, phrase) != 0) return false;
  SetCreditsMenuShown(!CreditsMenuShown());
  return true;
}

namespace {

// Copies the keypad's result into the caller's buffer of `room` bytes and answers the editor's
// result: 0 for a credits phrase, else 1.
int32_t HandOver(char* destination, const std::string& text, int32_t room) {
  // Leaves one byte for the closing zero: a room of 10 takes at most 9 characters. A room of 0 or
  // less counts as 1, so the destination needs at least one byte even then.
  const size_t n = std::min(text.size(), static_cast<size_t>(std::max(room, 1)) - 1);
  std::memcpy(destination, text.data(), n);
  destination[n] = '\0';
  // Tests the copy after the cut, so a phrase too long for the room does not switch anything.
  return CheckCreditsPhrase(destination) ? 0 : 1;
}

}  // namespace

int32_t HexAugPadEdit(char* destination, const char* prompt, int32_t maxLength,
                      const char* initialText, int32_t parentDialogId) {
  if (!destination || !g_pDlgMgr) return 0;
  auto* pad = dynamic_cast<CHexAugPad*>(g_pDlgMgr->GetDialog(kHexAugPadDialogId));
  // There is one shared pad object, so a second edit during a running one is refused before it can
  // overwrite the prompt and text in use.
  if (!pad || pad->IsOpen()) return 0;
  pad->SetOpener(nullptr, RECT{}, prompt ? prompt : "");
  pad->SetMaxLength(maxLength);
  pad->SetString(initialText);
  if (g_pDlgMgr->OpenDialog(kHexAugPadDialogId, parentDialogId, cDlgMgr::kModal, -1, 0) != IDOK) return 0;
  // The room is read back from the pad and not taken from the argument, so it is the length the
  // pad really worked with.
  return HandOver(destination, pad->GetString(), pad->GetMaxLength());
}

int32_t AlphaPadEdit(char* destination, const char* prompt, int32_t maxLength,
                     const char* initialText, int32_t multiLine, int32_t parentDialogId,
                     int32_t keypadDialogId) {
  if (keypadDialogId == kHexAugPadDialogId)
    return HexAugPadEdit(destination, prompt, maxLength, initialText, parentDialogId);
  if (!destination || !g_pDlgMgr) return 0;
  auto* pad = dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId));
  if (!pad || pad->IsOpen()) return 0;
  pad->SetPrompt(prompt);
  // A length of 0 or less becomes 260 here, and HandOver gets that value as the room, so such a
  // caller must supply 260 bytes.
  pad->SetMaxLength(maxLength);
  pad->SetText(initialText);
  pad->SetMultiLine(multiLine);
  // The modal call comes back only when the keypad has ended. Any result but IDOK leaves the
  // destination as it was.
  if (g_pDlgMgr->OpenDialog(kAlphaPadDialogId, parentDialogId, cDlgMgr::kModal, -1, 0) != IDOK)
    return 0;
  return HandOver(destination, pad->GetText(), pad->GetMaxLength());
}
