/*
 * Edits a number as text and turns it into the setting's value once the entry is accepted. Pad
 * keys are typed into the entry field as characters, and the digit, letter and other-character
 * handlers rule on a character by returning it for the field to insert, or 0 after refusing it or
 * rewriting the entry themselves. Their rulings rest on GetEntry, which reports text, caret and
 * the place of the E. GetInitialText starts from the current value and picks the multiplier keys
 * to show. The setting keeps its old value until EndOk reads the text back from the field.
 */
#include "gui/num_pad.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/number_format.h"
#include "gui/scope_ctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace {

constexpr char kBackspace = '\b';
constexpr char kEnter = '\r';
// The most characters after the exponent letter: its sign and two digits.
constexpr int32_t kExponentChars = 2;
// The mantissa a multiplier or the exponent key completes an empty or a lone sign with.
constexpr const char* kUnitMantissa = "1.00";
// The "+/-" prefix a setting's own formatting puts before the magnitude.
constexpr size_t kPlusMinusPrefix = 3;
// Slightly above the largest float, yet close enough that the cast in EndOk rounds it to that
// float and not to infinity.
constexpr double kFloatLargest = 3.4028235e38;
// The integer limits keep the casts in EndOk defined: C++ leaves converting a double outside the
// target type's range undefined.
constexpr double kUnsignedLargest = 4294967295.0;
constexpr double kSignedLargest = 2147483647.0;
constexpr double kSignedSmallest = -2147483648.0;
// Show states of the multiplier keys (hidden and disabled, shown and enabled).
constexpr int32_t kKeyHidden = 0;
constexpr int32_t kKeyShown = 3;

// One key: its id, the character it types (0: none), its image.
struct sNumKey {
  int32_t id;
  char ch;
  uint32_t image;
};
// The keys in control-table order. The +- key's character is chosen when it is pressed; Clear
// types nothing.
constexpr sNumKey kNumKeys[] = {
    {56669, '0', 474}, {56670, '1', 475}, {56671, '2', 477}, {56672, '3', 479},
    {56673, '4', 481}, {56674, '5', 483}, {56675, '6', 485}, {56676, '7', 487},
    {56677, '8', 488}, {56678, '9', 490}, {kNumPadMilliId, 'm', 495},
    {kNumPadMicroId, 'u', 496}, {kNumPadNanoId, 'n', 497}, {kNumPadPicoId, 'p', 498},
    {kNumPadKiloId, 'k', 839}, {kNumPadMegaId, 'z', 840}, {kNumPadGigaId, 'g', 841},
    {kNumPadPointId, '.', 500}, {kNumPadSignId, 0, 501}, {kNumPadExponentId, 'e', 492},
    {kNumPadDeleteId, kBackspace, 493}, {kNumPadClearId, 0, 494}, {kNumPadMaxId, 0, 0},
    {kNumPadMinId, 0, 0}, {kNumPadDefaultId, 0, 0},
};
// The two groups overlap in the dialog, so GetInitialText shows one and hides the other; pico has
// no large counterpart.
constexpr int32_t kSmallMultipliers[] = {kNumPadMilliId, kNumPadMicroId, kNumPadNanoId, kNumPadPicoId};
constexpr int32_t kLargeMultipliers[] = {kNumPadKiloId, kNumPadMegaId, kNumPadGigaId};

// The exponent suffix of a multiplier letter; null for any other letter. Upper-case M is mega,
// lower-case m milli.
const char* MultiplierSuffix(char ch) {
  switch (ch) {
    case 'P': case 'p': return "E-12";
    case 'N': case 'n': return "E-09";
    case 'U': case 'u': return "E-06";
    case 'm': return "E-03";
    case 'K': case 'k': return "E+03";
    // The mega key types 'z', since the 'm' of the milli key is already taken.
    case 'M': case 'Z': case 'z': return "E+06";
    case 'G': case 'g': return "E+09";
    default: return nullptr;
  }
}

bool IsSign(char c) { return c == '+' || c == '-'; }

ui::DialogTemplate NumPadTemplate() {
  constexpr DWORD key = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  ui::DialogTemplate t;
  t.cx = 154;
  t.cy = 97;
  t.caption = "Enter Value";
  t.items = {
      {WC_EDIT, "", kKeypadEntryId, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 6, 8, 95, 12},
      {WC_BUTTON, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 108, 3, 44, 14},
      {WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 108, 19, 44, 14},
      {WC_BUTTON, "7", 56676, key, 0, 6, 27, 12, 12},
      {WC_BUTTON, "8", 56677, key, 0, 22, 27, 12, 12},
      {WC_BUTTON, "9", 56678, key, 0, 38, 27, 12, 12},
      {WC_BUTTON, "4", 56673, key, 0, 6, 44, 12, 12},
      {WC_BUTTON, "5", 56674, key, 0, 22, 44, 12, 12},
      {WC_BUTTON, "6", 56675, key, 0, 38, 44, 12, 12},
      {WC_BUTTON, "1", 56670, key, 0, 6, 61, 12, 12},
      {WC_BUTTON, "2", 56671, key, 0, 22, 61, 12, 12},
      {WC_BUTTON, "3", 56672, key, 0, 38, 61, 12, 12},
      {WC_BUTTON, "0", 56669, key, 0, 6, 78, 12, 12},
      {WC_BUTTON, ".", kNumPadPointId, key, 0, 22, 78, 12, 12},
      {WC_BUTTON, "+-", kNumPadSignId, key, 0, 38, 78, 12, 12},
      {WC_BUTTON, "Eex", kNumPadExponentId, key, 0, 58, 27, 24, 12},
      {WC_BUTTON, "Del", kNumPadDeleteId, key, 0, 58, 44, 24, 12},
      {WC_BUTTON, "Clear", kNumPadClearId, key, 0, 58, 61, 24, 12},
      {WC_BUTTON, "m", kNumPadMilliId, key, 0, 90, 27, 12, 12},
      {WC_BUTTON, "u", kNumPadMicroId, key, 0, 90, 44, 12, 12},
      {WC_BUTTON, "n", kNumPadNanoId, key, 0, 90, 61, 12, 12},
      {WC_BUTTON, "p", kNumPadPicoId, key, 0, 90, 78, 12, 12},
      {WC_BUTTON, "K", kNumPadKiloId, key, 0, 90, 27, 12, 12},
      {WC_BUTTON, "M", kNumPadMegaId, key, 0, 90, 44, 12, 12},
      {WC_BUTTON, "G", kNumPadGigaId, key, 0, 90, 61, 12, 12},
      {WC_BUTTON, "Set To", kNumPadSetToId, WS_VISIBLE | BS_GROUPBOX, 0, 108, 37, 44, 59},
      {WC_BUTTON, "Max", kNumPadMaxId, key, 0, 115, 47, 30, 14},
      {WC_BUTTON, "Default", kNumPadDefaultId, key, 0, 115, 63, 30, 14},
      {WC_BUTTON, "Min", kNumPadMinId, key, 0, 115, 79, 30, 14},
  };
  return t;
}

// Whether the record is a continuous setting with a limits record.
bool HasLimits(const sControl* c) {
  return c && c->value && c->kind == kControlContinuous && c->value->continuous.limits;
}

}  // namespace

// The subtype alone picks the pointer cast, so raw must point at an object of exactly that type. A
// null control, value record or raw pointer gives 0.
double RawToDouble(const sControl* control, const void* raw) {
  if (!control || !control->value || !raw) return 0;
  switch (control->value->continuous.subtype) {
    case kSubtypeDouble: return *static_cast<const double*>(raw);
    case kSubtypeFloat: return *static_cast<const float*>(raw);
    case kSubtypeUInt: return *static_cast<const uint32_t*>(raw);
    case kSubtypeInt: return *static_cast<const int32_t*>(raw);
    default: return 0;
  }
}

CNumPad::CNumPad(CScopeCtrl* opener) : CKeyPadDlg(kNumPadDialogId, opener) {
  SetTemplate(NumPadTemplate());
  std::vector<sDlgCtrlEntry> rows;
  rows.push_back({&EntryField(), kKeypadEntryId, 1});
  // keys_[k] and kNumKeys[k] are paired by index here, in GetInitialText and in SetKeyImages, so
  // kKeyCount has to match the table's 25 rows.
  for (size_t k = 0; k < kKeyCount; ++k) rows.push_back({&keys_[k], kNumKeys[k].id, 1});
  rows.push_back({&setTo_, kNumPadSetToId, 1});
  rows.push_back({});
  SetControlTable(rows.data());
}

// Decimal numbers in the engineering exponent style ("1.00e+03", no exponent for 0); integers as
// their plain decimal text.
std::string CNumPad::FormatForKeypad(const sControl* control, double value) {
  char buffer[kNumberTextSize] = "";
  if (!control || !control->value) return std::string();
  const sContinuousValue& v = control->value->continuous;
  std::string text;
  if (v.subtype == kSubtypeDouble || v.subtype == kSubtypeFloat) {
    double limits[3];
    GetContinuousLimits(control, limits);
    if (v.subtype == kSubtypeDouble)
      FormatEngineering(value, buffer, sizeof buffer, v.digits, limits[2], kStyleEngExponent);
    else
      FormatEngineeringFloat(static_cast<float>(value), buffer, sizeof buffer, v.digits,
                             static_cast<float>(limits[2]), kStyleEngExponent);
    if (v.valueFlags & kValPlusMinus) text = "+/-";
  } else {
    FormatContinuous(control, value, buffer, sizeof buffer, 0, 0);
  }
  // Blanks must go: strtod in EndOk stops at the first one inside a number and would drop an
  // exponent behind it.
  for (const char* p = buffer; *p; ++p)
    if (*p != ' ') text += *p;
  return text;
}

// Makes the sign explicit: "1.00e+03" becomes "+1.00e+03", zero counts as positive, and a negative
// value already has its minus. With the plus-minus flag the prefix is cut instead, so
// "+/-2.00e+00" becomes "2.00e+00", and a text no longer than the prefix becomes empty.
std::string CNumPad::FormatLimit(const sControl* control, double value) {
  const std::string t = FormatForKeypad(control, value);
  if (control && control->value && (control->value->continuous.valueFlags & kValPlusMinus))
    return t.size() > kPlusMinusPrefix ? t.substr(kPlusMinusPrefix) : std::string();
  return value < 0 ? t : "+" + t;
}

// Only an upper-case E counts as the exponent letter, which is why GetInitialText upper-cases its
// text and OnLetter turns a typed e into E. Without one, exponentPos stays as the base class set
// it.
sKeypadEntry CNumPad::GetEntry(int32_t mode) {
  sKeypadEntry e = CKeyPadDlg::GetEntry(mode);
  const size_t at = e.text.find('E');
  if (at != std::string::npos) e.exponentPos = static_cast<int32_t>(at);
  return e;
}

std::string CNumPad::GetInitialText() {
  sControl* record = OpenerRecord();
  if (!record || record->kind != kControlContinuous || !record->value) return std::string();
  double value = 0;
  GetContinuousAsDouble(record, &value);
  std::string text = FormatLimit(record, value);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const sContinuousValue& v = record->value->continuous;
  bool large = (v.valueFlags & kValLargeMultipliers) != 0;
  if (HasLimits(record)) {
    const double min = GetContinuousMin(record);
    // A minimum of 1 or more brings K, M and G, while 0.5 keeps the small keys unless the flag is
    // set. For an unsigned setting a nonzero minimum is at least 1, so both tests are the same
    // rule.
    large = large || (v.subtype == kSubtypeUInt ? min != 0 : min >= 1);
  }
  for (size_t k = 0; k < kKeyCount; ++k) {
    const int32_t id = kNumKeys[k].id;
    const bool isLarge = std::find(std::begin(kLargeMultipliers), std::end(kLargeMultipliers), id) !=
                         std::end(kLargeMultipliers);
    const bool isSmall = std::find(std::begin(kSmallMultipliers), std::end(kSmallMultipliers), id) !=
                         std::end(kSmallMultipliers);
    if (isLarge) keys_[k].Show(large ? kKeyShown : kKeyHidden);
    if (isSmall) keys_[k].Show(large ? kKeyHidden : kKeyShown);
  }
  return text;
}

void CNumPad::SetKeyImages() {
  for (size_t k = 0; k < kKeyCount; ++k)
    if (kNumKeys[k].image) keys_[k].SetImage(kNumKeys[k].image, 1);
}

// Gives the opposite of the sign in the part that holds the caret. In "+1.00E-03" the E is at 5: a
// caret at 5 or before looks at the leading '+' and gives '-', a caret at 9 looks at the '-' at 6
// and gives '+'.
char CNumPad::GetSignKey() {
  const sKeypadEntry e = GetEntry(kWithoutSelection);
  if (e.text.empty()) return '-';
  if (e.exponentPos == kNoExponent || e.selStart <= e.exponentPos) return SignKeyFor(e.text[0]);
  const size_t after = static_cast<size_t>(e.exponentPos) + 1;
  return after < e.text.size() ? SignKeyFor(e.text[after]) : '-';
}

int32_t CNumPad::OnKeypadChar(CScopeCtrl*, uint32_t key, uint32_t, uint32_t) { return FilterByClass(key); }

uint32_t CNumPad::OnDigit(uint32_t ch) {
  const sKeypadEntry e = GetEntry(kWithoutSelection);
  const std::string digit(1, static_cast<char>(ch));
  if (e.text.empty()) {
    SetEntry(0, "+" + digit, 2);
    return 0;
  }
  if (e.exponentPos == kNoExponent) return ch;
  const int32_t afterE = e.length - e.exponentPos - 1;
  // The exponent gets an explicit plus when a digit comes first: "+1.00E" and 3 give "+1.00E+3".
  if (e.selStart == e.exponentPos + 1 && afterE == 0) {
    const std::string text = e.text + "+" + digit;
    SetEntry(0, text, static_cast<int32_t>(text.size()));
    return 0;
  }
  // Behind the E a digit is refused once three characters stand there ("+1.00E+03"), while
  // "+1.00E+0" has two and takes one more. It is also refused directly between the E and its sign.
  // A caret in the mantissa is not limited.
  if (e.selStart > e.exponentPos &&
      (afterE > kExponentChars || (e.selStart == e.exponentPos + 1 && afterE > 0)))
    return 0;
  return ch;
}

// A multiplier replaces an exponent instead of adding to it: "+2.5E+03" with "E-06" becomes
// "+2.5E-06". An empty entry becomes "+1.00E-06" and a lone minus "-1.00E-06".
void CNumPad::ApplyMultiplier(const sKeypadEntry& e, const char* suffix) {
  std::string mantissa;
  if (e.exponentPos != kNoExponent)
    mantissa = e.text.substr(0, static_cast<size_t>(e.exponentPos));
  else if (e.text.empty())
    mantissa = std::string("+") + kUnitMantissa;
  else if (e.length == 1)
    mantissa = e.text + kUnitMantissa;
  else
    mantissa = e.text;
  const std::string text = mantissa + suffix;
  SetEntry(0, text, static_cast<int32_t>(text.size()));
  // The completed text must be in the field first, because EndOk reads the number from there.
  AcceptEntry();
}

uint32_t CNumPad::OnLetter(uint32_t ch) {
  const sKeypadEntry e = GetEntry(kWithoutSelection);
  const char c = static_cast<char>(ch);
  if (c == 'E' || c == 'e') {
    if (e.text.empty() || e.length == 1) {
      const std::string text = (e.text.empty() ? std::string("+") : e.text) + kUnitMantissa + "E";
      SetEntry(0, text, static_cast<int32_t>(text.size()));
      return 0;
    }
    if (e.exponentPos != kNoExponent && e.exponentPos > 0) return 0;
    if (c == 'E') return ch;
    EntryField().SendKey('E', true);  // comes back as "E"
    return 0;
  }
  if (const char* suffix = MultiplierSuffix(c)) {
    ApplyMultiplier(e, suffix);
    return 0;
  }
  SetEntry(0, e.text, e.length);
  return 0;
}

uint32_t CNumPad::OnOtherChar(uint32_t ch) {
  const sKeypadEntry e = GetEntry(kWithoutSelection);
  const char c = static_cast<char>(ch);
  const bool hasE = e.exponentPos != kNoExponent;
  if (c == kBackspace) {
    // Deleting the E takes the whole exponent along, as its digits would otherwise run into the
    // mantissa: "+1.00E+03" with the caret at 6 becomes "+1.00", not "+1.00+03".
    if (e.selStart == e.selEnd && e.selStart > 0 && hasE && e.selStart == e.exponentPos + 1) {
      const std::string text = e.text.substr(0, static_cast<size_t>(e.exponentPos));
      SetEntry(0, text, static_cast<int32_t>(text.size()));
      return 0;
    }
    return ch;
  }
  if (c == kEnter) {
    AcceptEntry();
    return 0;
  }
  if (IsSign(c)) {
    // In a mantissa with text the sign goes to the front wherever the caret is. An old sign is
    // overwritten and the caret stays; an inserted one moves the caret along, so "2.5" with the
    // caret at 3 becomes "-2.5" with it at 4.
    if (!hasE || e.selStart <= e.exponentPos) {
      if (e.text.empty()) return ch;
      std::string text = e.text;
      if (IsSign(text[0])) {
        text[0] = c;
        SetEntry(0, text, e.selStart);
      } else {
        SetEntry(0, std::string(1, c) + text, e.selStart + 1);
      }
      return 0;
    }
    const size_t after = static_cast<size_t>(e.exponentPos) + 1;
    // Without an exponent sign to replace, the field inserts the character itself; otherwise
    // "+1.00E+03" turns into "+1.00E-03".
    if (after >= e.text.size() || std::isdigit(static_cast<unsigned char>(e.text[after]))) return ch;
    std::string text = e.text;
    text[after] = c;
    SetEntry(0, text, e.selStart);
    return 0;
  }
  if (c == '.') {
    // A leading point gets a zero: an empty entry becomes "+0." and a lone minus "-0.".
    if (e.text.empty() || e.length == 1) {
      const std::string text = (e.text.empty() ? std::string("+") : e.text) + "0.";
      SetEntry(0, text, static_cast<int32_t>(text.size()));
      return 0;
    }
    // One point at most, and neither at the very start nor in the exponent; a refused point just
    // sends the caret to the end.
    const bool hasPoint = e.text.find('.') != std::string::npos;
    if (!hasPoint && e.selStart != 0 && (!hasE || e.exponentPos == 0 || e.selStart <= e.exponentPos))
      return ch;
    SetEntry(0, e.text, e.length);
    return 0;
  }
  return 0;
}

// Fills the field without writing the setting, which waits for EndOk. An id other than Max or Min
// counts as Default, so callers must pass one of these three.
void CNumPad::FillLimit(int32_t id) {
  sControl* record = OpenerRecord();
  if (!record || record->kind != kControlContinuous) return;
  PauseAcquisition();
  double value = 0;
  if (id == kNumPadMaxId)
    value = GetContinuousMax(record);
  else if (id == kNumPadMinId)
    value = GetContinuousMin(record);
  else
    value = GetDefaultValue(record);
  SetEntryText(FormatLimit(record, value));
  CommitSettingChange(1);
}

void CNumPad::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == kNumPadMaxId || id == kNumPadMinId || id == kNumPadDefaultId) {
    FillLimit(id);
    return;
  }
  if (id == kNumPadClearId) {
    ClearEntry();
    return;
  }
  if (id == kNumPadSignId) {
    // The typed sign is the opposite of the current one, so OnOtherChar overwrites it and the key
    // works as a toggle.
    EntryField().TypeChar(GetSignKey());
    return;
  }
  for (const sNumKey& k : kNumKeys) {
    if (k.id != id || !k.ch) continue;
    EntryField().TypeChar(k.ch);
    return;
  }
  CKeyPadDlg::OnStdButton(button, id);
}

int32_t CNumPad::EndOk() {
  const std::string text = Hwnd() ? ui::GetDlgItemTextString(Hwnd(), kKeypadEntryId) : std::string();
  // strtod takes the longest valid number at the start: an empty text or a lone "+" gives 0, an
  // unfinished "+1.00E" gives 1.
  double value = std::strtod(text.c_str(), nullptr);
  // NaN would pass through std::clamp unchanged and then reach an integer cast.
  if (std::isnan(value)) value = 0;
  if (sControl* record = OpenerRecord(); record && record->kind == kControlContinuous && record->value) {
    switch (record->value->continuous.subtype) {
      case kSubtypeDouble:
        UiSetControlDouble(record, value);
        break;
      case kSubtypeFloat:
        UiSetControlWordAlt(record, static_cast<float>(std::clamp(value, -kFloatLargest, kFloatLargest)));
        break;
      case kSubtypeUInt:
        // Clamped first, then cut toward zero: -5 gives 0, 2.9 gives 2 and 5.00E+09 gives
        // 4294967295.
        UiSetControlUnsigned(record, static_cast<uint32_t>(std::trunc(std::clamp(value, 0.0, kUnsignedLargest))));
        break;
      case kSubtypeInt:
        UiSetControlWord(record, static_cast<int32_t>(std::trunc(std::clamp(value, kSignedSmallest, kSignedLargest))));
        break;
      default:
        break;
    }
  }
  return CKeyPadDlg::EndOk();
}
