/*
 * Two hexadecimal keypads share a base that builds the window in code, pairs its buttons with a
 * key list and filters characters. A pressed key becomes a keystroke to the entry field, and
 * OnLetter and OnOtherChar decide which characters may stay. On OK, CHexPad checks the entry in
 * CanAccept and writes it to the opener's setting in EndOk, while CHexAugPad keeps it as text for
 * its caller.
 */
#include "gui/hex_pads.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "gui/scope_ctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/control_text.h"
#include "settings/control_values.h"
#include "settings/neighbours.h"
#include "settings/settings_bracket.h"

namespace {

constexpr char kBackspace = '\b';
constexpr char kEnter = '\r';
constexpr int32_t kHexBase = 16;
constexpr unsigned long long kLargest32 = 0xFFFFFFFFull;
constexpr unsigned long long kSignedLargest = 0x7FFFFFFFull;
constexpr int32_t kDefaultMaxLength = 260;
constexpr size_t kNameSize = 64;

struct sHexKey {
  int32_t id;
  char ch;  // 0: Clear
  uint32_t image;
};
// The keys in control-table order; the last two only on the extended keypad, which puts them
// after "F".
constexpr sHexKey kHexKeys[] = {
    {56670, '1', 475}, {56671, '2', 477}, {56672, '3', 479}, {56673, '4', 481},
    {56674, '5', 483}, {56675, '6', 485}, {56676, '7', 487}, {56677, '8', 488},
    {56678, '9', 490}, {56669, '0', 474}, {56798, 'A', 412}, {56799, 'B', 413},
    {56800, 'C', 414}, {56801, 'D', 415}, {56802, 'E', 416}, {56803, 'F', 417},
};
constexpr sHexKey kExtendedKeys[] = {{kHexPadDontCareId, 'X', 435}, {kHexPadDollarId, '$', 451}};
constexpr sHexKey kEditKeys[] = {{kHexPadDeleteId, kBackspace, 493}, {kHexPadClearId, 0, 494}};

ui::DialogTemplate HexTemplate(bool extended) {
  constexpr DWORD key = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.cx = 116;
  t.cy = 129;
  t.caption = "Enter Value";
  t.items = {
      {WC_BUTTON, "", 0, WS_VISIBLE | BS_GROUPBOX, 0, 4, 1, 108, 107},
      {WC_EDIT, "", kKeypadEntryId, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 10, 12, 95, 12},
      {WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 4, 112, 44, 14},
      {WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 68, 112, 44, 14},
  };
  constexpr int kLetterX0 = 10, kLetterStep = 16, kLetterY = 29;
  for (int k = 0; k < 6; ++k)
    t.items.push_back({WC_BUTTON, std::string(1, static_cast<char>('A' + k)), kHexPadLetterAId + k, key, 0,
                       kLetterX0 + kLetterStep * k, kLetterY, 12, 12});
  constexpr int kDigitX0 = 17, kDigitStep = 16, kDigitY0 = 47, kRowStep = 15;
  for (int d = 1; d <= 9; ++d) {
    // Digits are laid out as on a calculator: 7 gives row 0 (y 47), 1 gives row 2 (y 77), and 5
    // gives row 1, column 1, so x 33 and y 62.
    const int row = 2 - (d - 1) / 3, col = (d - 1) % 3;
    t.items.push_back({WC_BUTTON, std::to_string(d), 56669 + d, key, 0, kDigitX0 + kDigitStep * col,
                       kDigitY0 + kRowStep * row, 12, 12});
  }
  t.items.push_back({WC_BUTTON, "0", 56669, key, 0, 33, 92, 12, 12});
  // The extended pad has "X" and "$" at y 47, so Del and Clear move down to 62 and 77 from 54 and
  // 69.
  const int editY = extended ? 62 : 54;
  t.items.push_back({WC_BUTTON, "Del", kHexPadDeleteId, key, 0, 78, editY, 24, 12});
  t.items.push_back({WC_BUTTON, "Clear", kHexPadClearId, key, 0, 78, editY + 15, 24, 12});
  if (extended) {
    t.items.push_back({WC_BUTTON, "X", kHexPadDontCareId, key, 0, 74, 47, 12, 12});
    t.items.push_back({WC_BUTTON, "$", kHexPadDollarId, key, 0, 90, 47, 12, 12});
  }
  return t;
}

// The keys of a keypad in control-table order.
std::vector<sHexKey> KeysOf(bool extended) {
  // The plain pad gets 18 keys and the extended one 20, which fills keys_; one more extended key
  // needs a larger kMaxKeys.
  std::vector<sHexKey> keys(std::begin(kHexKeys), std::end(kHexKeys));
  if (extended) keys.insert(keys.end(), std::begin(kExtendedKeys), std::end(kExtendedKeys));
  keys.insert(keys.end(), std::begin(kEditKeys), std::end(kEditKeys));
  return keys;
}

// The entry as an unsigned number; false when it does not fit in 32 bits.
bool ParseHex(const std::string& text, uint32_t* value) {
  // strtoull sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
  // entry.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, kHexBase);
  // 1FFFFFFFF fails the size test, and a number too wide for strtoull fails by ERANGE; *value is
  // then left as it was. An empty entry parses as 0 and passes.
  if (errno == ERANGE || v > kLargest32) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

CHexKeypadBase::CHexKeypadBase(int32_t templateId, bool extended)
    : CKeyPadDlg(templateId, nullptr), extended_(extended) {
  SetTemplate(HexTemplate(extended));
  const std::vector<sHexKey> keys = KeysOf(extended);
  keyCount_ = keys.size();
  std::vector<sDlgCtrlEntry> rows;
  rows.push_back({&EntryField(), kKeypadEntryId, 1});
  // Button k belongs to entry k of KeysOf. SetKeyImages uses the same index, so both must see the
  // list in the same order.
  for (size_t k = 0; k < keyCount_; ++k) rows.push_back({&keys_[k], keys[k].id, 1});
  rows.push_back({});
  SetControlTable(rows.data());
}

void CHexKeypadBase::SetKeyImages() {
  const std::vector<sHexKey> keys = KeysOf(extended_);
  for (size_t k = 0; k < keyCount_; ++k) keys_[k].SetImage(keys[k].image, 1);
}

int32_t CHexKeypadBase::OnKeypadChar(CScopeCtrl*, uint32_t key, uint32_t, uint32_t) { return FilterByClass(key); }

// Returns the character to let it through, or 0 to drop it. A lower-case 'b' is dropped and sent
// again as 'B', which passes the first test, so the resending ends after one round.
uint32_t CHexKeypadBase::OnLetter(uint32_t ch) {
  const char c = static_cast<char>(ch);
  const bool hexLetter = (c >= 'A' && c <= 'F') || (extended_ && c == 'X');
  if (hexLetter) return ch;
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if ((upper >= 'A' && upper <= 'F') || (extended_ && upper == 'X')) {
    EntryField().SendKey(static_cast<UINT>(upper), true);  // comes back in upper case
    return 0;
  }
  const sKeypadEntry e = GetEntry(kWithoutSelection);
  SetEntry(0, e.text, e.length);
  return 0;
}

uint32_t CHexKeypadBase::OnOtherChar(uint32_t ch) {
  const char c = static_cast<char>(ch);
  if (c == kBackspace) return ch;
  if (c == '$' && extended_) return ch;
  if (c == kEnter) AcceptEntry();
  return 0;
}

void CHexKeypadBase::OnStdButton(CScopeButton* button, int32_t id) {
  // Clear has no character (ch is 0), so it is handled before the loop, which skips such keys.
  if (id == kHexPadClearId) {
    ClearEntry();
    return;
  }
  for (const sHexKey& k : KeysOf(extended_)) {
    if (k.id != id || !k.ch) continue;
    // Backspace goes as a key press, the others as characters. 'A' is typed as 'a', which OnLetter
    // raises again; digits and "$" have no case.
    if (k.ch == kBackspace)
      EntryField().SendKey(VK_BACK, false);
    else
      EntryField().TypeChar(static_cast<char>(std::tolower(static_cast<unsigned char>(k.ch))));
    return;
  }
  CKeyPadDlg::OnStdButton(button, id);
}

// ---- CHexPad

CHexPad::CHexPad() : CHexKeypadBase(kHexPadDialogId, false) {}

std::string CHexPad::GetInitialText() {
  double value = 0;
  if (sControl* record = OpenerRecord()) GetContinuousAsDouble(record, &value);
  char text[16];
  // The step through int64_t is needed because casting a negative double straight to unsigned is
  // undefined. Fractions are cut off, so 10.7 gives A; without a record the text is "0".
  std::snprintf(text, sizeof text, "%X", static_cast<uint32_t>(static_cast<int64_t>(value)));
  return text;
}

bool CHexPad::CanAccept() {
  uint32_t value = 0;
  if (ParseHex(GetText(kWholeText, nullptr, nullptr), &value)) return true;
  char name[kNameSize] = "";
  if (sControl* record = OpenerRecord()) FormatControlName(record, name, sizeof name);
  SettingsNeighbours().ShowMessage(kMsgControlAtLimit, name);
  return false;
}

int32_t CHexPad::EndOk() {
  uint32_t value = 0;
  sControl* record = OpenerRecord();
  if (record && record->kind == kControlContinuous && record->value &&
      ParseHex(GetText(kWholeText, nullptr, nullptr), &value)) {
    if (record->value->continuous.subtype == kSubtypeUInt) {
      UiSetControlUnsigned(record, value);
    } else if (record->value->continuous.subtype == kSubtypeInt) {
      // The limit is applied before the cast to signed, so 80000000 becomes 7FFFFFFF and not a
      // negative number.
      UiSetControlWord(record, static_cast<int32_t>(std::min<unsigned long long>(value, kSignedLargest)));
    }
  }
  return CKeyPadDlg::EndOk();
}

// ---- CHexAugPad

CHexAugPad::CHexAugPad() : CHexKeypadBase(kHexAugPadId, true) {}

// Returns the previous limit; zero or less selects 260. An open field is not told, because
// OnInitDialog is what passes the limit on.
int32_t CHexAugPad::SetMaxLength(int32_t length) {
  return std::exchange(maxLength_, length > 0 ? length : kDefaultMaxLength);
}

void CHexAugPad::SetString(const char* text) {
  value_ = text ? text : "";
  if (HWND field = EntryField().Hwnd()) ui::SetWindowText(field, value_.c_str());
}

BOOL CHexAugPad::OnInitDialog() {
  const BOOL result = CKeyPadDlg::OnInitDialog();
  // The field takes one character less than maxLength_, so 259 for 260. The floor of 1 matters
  // because EM_LIMITTEXT takes 0 as a request for the largest limit.
  if (HWND field = EntryField().Hwnd())
    ui::SendMessage(field, EM_LIMITTEXT, static_cast<WPARAM>(std::max(maxLength_ - 1, 1)), 0);
  return result;
}

int32_t CHexAugPad::EndOk() {
  // The text is read before the base EndOk runs. Without a window the entry is empty, and that
  // replaces the stored text.
  std::string entry = Hwnd() ? ui::GetDlgItemTextString(Hwnd(), kKeypadEntryId) : std::string();
  if (entry.size() > static_cast<size_t>(maxLength_)) entry.resize(static_cast<size_t>(maxLength_));
  SetString(entry.c_str());
  return CKeyPadDlg::EndOk();
}
