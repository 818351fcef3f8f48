/*
 * Runs the interactive front panel tests: one follows keys and knobs as they are operated, the
 * other lights LEDs in answer to them. A start method hands the self-test manager a key handler,
 * which passes each code to the installed cVelmarPanelTest. There the code is classed as a knob
 * turn or a key, looked up in KeyTable, and applied to the per-item state or to the LED selection.
 * The Init methods supply the dialog items for the model, and InitLedTestDlg also sets which LEDs
 * the LED test may step through.
 */
#include "families/velmar/selftest/velmar_panel_test.h"

#include "acquisition/acq_if.h"
#include "calibration/selftest/panel_test_dialogs.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_tree.h"
#include "core/instrument_info.h"

namespace Velmar {

namespace velmar_panel_test {

cVelmarPanelTest* g_test = nullptr;

// A panel code splits into a knob part (mask 0x2F0) and a signed four-bit turn: 0x4F is knob 0x40
// = 64 with turn 15 - 16 = -1.
constexpr int32_t kKeyMask = 0x2F0;
constexpr int32_t kTurnBits = 0xF, kTurnSign = 0x8;
constexpr int32_t kFirstKnobItem = 24, kSecondKnobItem = 25;
constexpr int32_t kFirstPositionItem = 26;
constexpr int32_t kIgnoredCode = 63;
constexpr int32_t kSkippedCode = 18;
constexpr int32_t kPositionMask = 0x0F, kPositions = 8;
constexpr int32_t kTurnedNegative = 0x40, kTurnedPositive = 0x80;
constexpr int32_t kTwiceNegative = 0x10, kTwicePositive = 0x20;
constexpr int32_t kKnobKeyDialog = 227;
constexpr int32_t kSecondKnobFirstCode = 16;
constexpr int32_t kOtherKnobs = 30;
constexpr int32_t kCalSignalGroups = 4;
// 58, 61, 96, 112 and 160 are the KeyTable codes of items 16, 17, 28, 29 and 32, the same five
// that end kDialogItems; keep the two lists in step.
constexpr int32_t kTwoChannelAbsent[] = {61, 58, 56, 57, 96, 112, 160};
constexpr int32_t kDigitalOnly[] = {39, 62, 512, 240};
constexpr int32_t kLedControlCodes[cVelmarPanelTest::kLeds] = {
    0, 1, 2, 27, 30, 31, 32, 2, 29, 33, 34, 38, 1, 4, 28, 35, 36, 37, 0, 3, 26, 25, 24, 23};
// The knob and key dialog's items {test code, picture control, picture} in order; the last
// five only on four-channel models.
constexpr sKeyTestEntry kDialogItems[] = {
    {0, 25313, kPictureKey},          {1, 25302, kPictureKey},
    {2, 25303, kPictureKey},          {3, 25304, kPictureKey},
    {4, 25305, kPictureKey},          {5, 25432, kPictureKey},
    {6, 25306, kPictureMeasKey},      {9, 25433, kPictureKey},
    {10, 25352, kPictureKey},         {11, 25351, kPictureKey},
    {12, 25350, kPictureKey},         {13, 25349, kPictureKey},
    {14, 25221, kPictureChannelKey},  {15, 25341, kPictureChannelKey},
    {26, 25318, kPictureKnob},        {27, 25319, kPictureKnob},
    {30, 25314, kPictureKnob},        {31, 25315, kPictureKnob},
    {33, 25317, kPictureKnob},        {35, 25323, kPictureKnob},
    {36, 25324, kPictureKnob},        {34, 25322, kPictureKnob},
    {8, 25308, kPictureMeasKey},      {7, 25311, kPictureMeasKey},
    {22, 25307, kPictureSmallKeyRight}, {23, 25309, kPictureSmallKeyLeft},
    {20, 25312, kPictureSmallKeyRight}, {21, 25310, kPictureSmallKeyLeft},
    {16, 25345, kPictureChannelKey},  {17, 25348, kPictureChannelKey},
    {28, 25320, kPictureKnob},        {29, 25321, kPictureKnob},
    {32, 25316, kPictureKnob}};
// InitKnobKeyTestDlg cuts this many items off the end of kDialogItems, so four-channel items must
// stay last there.
constexpr int32_t kFourChannelDialogItems = 5;
// The LED dialog's items {dialog code, picture control, picture} in order of the LEDs.
struct sLedItem {
  int32_t led;
  sKeyTestEntry entry;
};
// The LED number and the dialog code agree except for 13 and 19, which are swapped just as in
// LedButton.
constexpr sLedItem kLedItems[] = {
    {23, {23, 25336, kPictureChannelLed}}, {22, {22, 25337, kPictureChannelLed}},
    {21, {21, 25338, kPictureChannelLed}}, {20, {20, 25339, kPictureChannelLed}},
    {3, {3, 25335, kPictureKeyLed}},       {4, {4, 25430, kPictureKeyLed}},
    {8, {8, 25431, kPictureKeyLed}},       {14, {14, 25429, kPictureKeyLed}},
    {5, {5, 25520, kPictureSourceLed}},    {6, {6, 25369, kPictureSourceLed}},
    {9, {9, 25368, kPictureSourceLed}},    {10, {10, 25521, kPictureSourceLed}},
    {15, {15, 25367, kPictureSmallLed}},   {16, {16, 25370, kPictureSmallLed}},
    {11, {11, 25371, kPictureSmallLed}},   {17, {17, 25522, kPictureSmallLed}},
    {7, {7, 25524, kPictureSmallLed}},     {12, {12, 25372, kPictureSmallLed}},
    {18, {18, 25523, kPictureSmallLed}},   {19, {13, 25526, kPictureSmallLed}},
    {13, {19, 25374, kPictureSmallLed}},   {2, {2, 25375, kPictureSmallLed}},
    {1, {1, 25376, kPictureSmallLed}},     {0, {0, 25527, kPictureSmallLed}}};
// LEDs of channels 3 and 4, on four-channel models only.
constexpr int32_t kFourChannelLeds[] = {21, 20, 5, 6};
const char* const kInvalidCodeText =
    " ERROR: The Knob and Key Self Test has \nreceived an invalid code from the \nkeyboard.";
const char* const kInvalidCodeTitle = "Self Test ERROR";

bool Contains(const int32_t* first, const int32_t* last, int32_t v) {
  for (; first != last; ++first)
    if (*first == v) return true;
  return false;
}

// Tells knob turns from plain keys. Without an acquisition interface fixed ranges decide, which
// leave 32 to 63 to the keys.
bool ValidPanelCode(int32_t code) {
  return g_pAcqIF ? g_pAcqIF->IsValidPanelCode(static_cast<uint32_t>(code))
                  : (code >= 0 && code <= 31) || (code >= 64 && code <= 255) ||
                        (code >= 512 && code <= 527);
}

int32_t MapCode(int32_t code) {
  return g_pAcqIF ? static_cast<int32_t>(g_pAcqIF->MapPanelCode(static_cast<uint32_t>(code)))
                  : code;
}

}  // namespace velmar_panel_test

cVelmarPanelTest* VelmarPanelTest() { return velmar_panel_test::g_test; }
void SetVelmarPanelTest(cVelmarPanelTest* test) { velmar_panel_test::g_test = test; }

const std::vector<cVelmarPanelTest::sKeyRow>& cVelmarPanelTest::KeyTable() {
  static const std::vector<sKeyRow> table = [] {
    std::vector<sKeyRow> t = {
        {48, 0, {2, 1, 0}},  {49, 1, {2, 1, 0}},  {50, 2, {2, 1, 0}}, {51, 3, {2, 1, 0}},
        {52, 4, {2, 1, 0}},  {40, 5, {3}},        {38, 6, {2, 1, 0}}, {54, 8, {2, 1, 0}},
        {55, 7, {2, 1, 0}},  {41, 9, {4, 8, 14}}, {42, 10, {5, 6, 9, 10, 15, 16}},
        {43, 11, {11, 17}},  {44, 12, {7, 12, 18}}, {45, 13, {19, 13}}, {34, 14, {23}},
        {37, 15, {22}},      {58, 16, {21}},      {61, 17, {20}},     {63, 18, {}},
        {53, 19, {}},        {0, 24, {}},         {16, 25, {}},
    };
    // Eleven knobs, 16 codes apart: 64 is item 26, 80 is item 27, up to 224 for item 36. The
    // spacing leaves the low four bits free for the turn.
    for (int32_t i = 0; i < 11; ++i) t.push_back({64 + 16 * i, 26 + i, {}});
    t.push_back({38, 38, {}});  // the end row
    return t;
  }();
  return table;
}

// Groups 0 to 4 share out the 24 LEDs without overlap and group 5 holds them all. An index out of
// range gives an empty list.
const std::vector<int32_t>& cVelmarPanelTest::LedGroup(int32_t group) {
  static const std::vector<int32_t> groups[kLedGroups] = {
      {23, 22, 21, 20},
      {19, 18, 17, 16, 15, 14, 3},
      {8, 9, 10, 11, 12, 13},
      {7, 5, 6, 4},
      {2, 1, 0},
      {23, 22, 21, 20, 13, 18, 17, 16, 15, 14, 3, 8, 9, 10, 11, 12, 19, 7, 5, 6, 4, 2, 1, 0}};
  static const std::vector<int32_t> none;
  return group >= 0 && group < kLedGroups ? groups[group] : none;
}

int32_t cVelmarPanelTest::LedButton(int32_t led) {
  if (led == 13) return 19;
  if (led == 19) return 13;
  return led;
}

int32_t cVelmarPanelTest::LedControlCode(int32_t led) {
  return led >= 0 && led < kLeds ? velmar_panel_test::kLedControlCodes[led] : 0;
}

bool cVelmarPanelTest::CodeAbsent(int32_t code, bool twoChannel, bool mixedSignal) {
  using namespace velmar_panel_test;
  if (twoChannel && Contains(std::begin(kTwoChannelAbsent), std::end(kTwoChannelAbsent), code))
    return true;
  return !mixedSignal && Contains(std::begin(kDigitalOnly), std::end(kDigitalOnly), code);
}

int32_t cVelmarPanelTest::StartKnobKeyTest() {
  // The handler looks the test up at each code instead of capturing it, so codes that arrive while
  // none is installed are dropped.
  if (cSelfTestMgr* m = CurrentSelfTestMgr())
    m->SetKeyHandler([](int32_t code) {
      if (cVelmarPanelTest* t = VelmarPanelTest()) t->HandleKnobKeyCode(code);
    });
  return kSelfTestPassed;
}

int32_t cVelmarPanelTest::StartLedTest() {
  LedTestAllLedsOff();
  if (cSelfTestMgr* m = CurrentSelfTestMgr())
    m->SetKeyHandler([](int32_t code) {
      if (cVelmarPanelTest* t = VelmarPanelTest()) t->HandleLedTestCode(code);
    });
  return kSelfTestPassed;
}

void cVelmarPanelTest::HandleKnobKeyCode(int32_t code) {
  using namespace velmar_panel_test;
  // Codes that arrive while the error box is up are dropped, so a second box cannot open on top of
  // it.
  if (boxOpen_) return;
  if (code == kNoCode || code == kSkippedCode) {
    // Forgetting the last code lets the same knob code count again instead of being taken for a
    // repeat.
    lastCode_ = kNoCode;
    return;
  }
  int32_t k = code, d = 0;
  bool knob = false, repeat = false;
  if (ValidPanelCode(code)) {
    const int32_t mapped = MapCode(code);
    k = mapped & kKeyMask;
    d = mapped & kTurnBits;
    if (d & kTurnSign) d -= 2 * kTurnSign;
    // Compare before storing, or each code would look like a repeat of itself.
    repeat = code == lastCode_;
    lastCode_ = code;
    knob = true;
  } else {
    lastCode_ = kNoCode;
  }
  const bool twoChannel = cSelfTestMgr::IsTwoChannelConfig();
  const std::vector<sKeyRow>& table = KeyTable();
  const sKeyRow* found = nullptr;
  for (size_t i = 0; i + 1 < table.size(); ++i) {
    const sKeyRow& row = table[i];
    if (row.code != k || (twoChannel && CodeAbsent(row.code, true, true))) continue;
    if ((row.item == kFirstKnobItem || row.item == kSecondKnobItem) && repeat) {
      // A repeated code of knob 0 or 16 must be ignored, not reported as invalid. Setting k to 63
      // ends the search without a match, because the row for key 63 stands before the two knob
      // rows; moving it after them would make a repeat count as that key.
      k = kIgnoredCode;
      continue;
    }
    found = &row;
    break;
  }
  if (!found) {
    if (k != kIgnoredCode) {
      boxOpen_ = true;
      PanelTestDialogs().ShowMessageBox(kKnobKeyDialog, kInvalidCodeText, kInvalidCodeTitle);
      boxOpen_ = false;
      invalidCode_ = true;
    }
    return;
  }
  int32_t item = found->item;
  if (knob && (item == kFirstKnobItem || item == kSecondKnobItem)) {
    // These two knobs have no position: each direction is an item of its own, 20 or 21 for the
    // first and 22 or 23 for the second, toggled like a key.
    item = item == kFirstKnobItem ? (d >= 0 ? 20 : 21) : (d >= 0 ? 22 : 23);
    knob = false;
  }
  int32_t& s = state_[item];
  if (!knob || item < kFirstPositionItem) {
    s ^= 1;
    KnobKeyTestMarkKey(item);
  } else {
    // One code moves the position one step, whatever the size of the turn; adding kPositions
    // before the remainder wraps 0 down to 7.
    int32_t position = (s & kPositionMask) + (d >= 0 ? -1 : 1);
    position = (position + kPositions) % kPositions;
    s = (s & ~kPositionMask) | position;
    // A direction counts as tested after two turns that way in a row; turning back clears the
    // single-turn bit but keeps the twice bits. From 0, two positive and two negative turns give
    // flags 0x80, 0xA0, 0x60 and 0x70, and the last marks the knob. Strict alternation never does.
    if (d >= 0) {
      if (s & kTurnedPositive)
        s |= kTwicePositive;
      else
        s = (s & ~kTurnedNegative) | kTurnedPositive;
    } else {
      if (s & kTurnedNegative)
        s |= kTwiceNegative;
      else
        s = (s & ~kTurnedPositive) | kTurnedNegative;
    }
    if ((s & kTwiceNegative) && (s & kTwicePositive)) KnobKeyTestMarkKey(item);
  }
  KnobKeyTestAllKeysSeen(1);
  // Key 63 still toggles its state above but is not passed on here, since its code equals
  // kIgnoredCode.
  if (k != kIgnoredCode) KnobKeyTestHandleKey(item, s & 0xFF);
}

void cVelmarPanelTest::HandleLedTestCode(int32_t code) {
  using namespace velmar_panel_test;
  if (ValidPanelCode(code)) {
    const int32_t mapped = MapCode(code);
    const int32_t k = mapped & kKeyMask;
    int32_t direction = 0;
    // The other knobs step the group on every code, so lastCode_ is cleared. Their sign bit steps
    // backwards, while for knobs 0 and 16 below it steps forwards.
    if (k > kOtherKnobs) {
      lastCode_ = kNoCode;
      mode_ = kLedGroup;
      direction = (mapped & kTurnSign) ? -1 : 1;
    } else {
      if (k == kSecondKnobFirstCode) mode_ = kSingleLed;
      if (k == 0) mode_ = kLedGroup;
      if (code == lastCode_) return;
      lastCode_ = code;
      direction = (mapped & kTurnSign) ? 1 : -1;
    }
    if (mode_ == kLedGroup) {
      group_ = (group_ + direction + kLedGroups) % kLedGroups;
    } else if (mode_ == kSingleLed) {
      // Steps past LEDs the model lacks: with 20 and 21 absent, going down from 22 lands on 19.
      // The bound ends the search even if no LED is present.
      for (int32_t i = 0; i < kLeds; ++i) {
        currentLed_ = (currentLed_ + direction + kLeds) % kLeds;
        if (present_[currentLed_]) break;
      }
      lit_ = true;
    }
  } else {
    lastCode_ = kNoCode;
    if (code == kNoCode) return;
    const sKeyRow* row = nullptr;
    for (const sKeyRow& r : KeyTable())
      if (r.code == code && !r.leds.empty()) {
        row = &r;
        break;
      }
    if (!row) return;
    mode_ = kLedByKey;
    // A key with one LED switches it on and off; if that LED is already current and lit, the first
    // press turns it off.
    if (row->leds.size() == 1) {
      if (currentLed_ == row->leds[0]) {
        lit_ = !lit_;
      } else {
        currentLed_ = row->leds[0];
        lit_ = true;
      }
    } else {
      // A key with several LEDs walks its list: for {2, 1, 0}, current LED 2 gives 1, then 0, then
      // 2 again. A current LED outside the list starts at the first entry.
      size_t next = 0;
      for (size_t i = 0; i < row->leds.size(); ++i)
        if (row->leds[i] == currentLed_) next = (i + 1) % row->leds.size();
      currentLed_ = row->leds[next];
      lit_ = true;
    }
  }
  UpdateLeds();
}

void cVelmarPanelTest::UpdateLeds() {
  // Everything goes dark first, on the panel and in the dialog, so only the present selection
  // shows afterwards.
  LedTestAllLedsOff();
  for (int32_t n = 0; n < kLeds; ++n)
    if (present_[n]) LedTestHandleLed(LedButton(n), 0);
  if ((mode_ == kSingleLed || mode_ == kLedByKey) && lit_) {
    LedTestLightLed(currentLed_);
    if (currentLed_ == 1) LedTestHandleLed(LedButton(0), 1);
  } else if (mode_ == kLedGroup) {
    for (int32_t led : LedGroup(group_))
      if (present_[led]) LedTestLightLed(led);
  }
  // Tests group_ alone, so it also applies in the single-LED modes while group_ is still 4 or 5,
  // the groups that contain LEDs 0 to 2.
  if (group_ >= velmar_panel_test::kCalSignalGroups && g_pAcqIF) g_pAcqIF->CalSignalOff();
}

std::vector<sKeyTestEntry> cVelmarPanelTest::InitKnobKeyTestDlg() {
  using namespace velmar_panel_test;
  const auto all = std::size(kDialogItems);
  const auto count = g_InstrumentInfo.IsFourChannel() ? all : all - kFourChannelDialogItems;
  return {std::begin(kDialogItems), std::begin(kDialogItems) + count};
}

std::vector<sKeyTestEntry> cVelmarPanelTest::InitLedTestDlg() {
  using namespace velmar_panel_test;
  std::vector<sKeyTestEntry> entries;
  // present_ is rebuilt for the model here; the single-LED stepping, the group lighting and the
  // dialog reset in UpdateLeds all depend on it.
  for (bool& p : present_) p = false;
  const bool four = g_InstrumentInfo.IsFourChannel();
  for (const sLedItem& item : kLedItems) {
    if (!four && Contains(std::begin(kFourChannelLeds), std::end(kFourChannelLeds), item.led))
      continue;
    present_[item.led] = true;
    entries.push_back(item.entry);
  }
  mode_ = kLedByKey;
  currentLed_ = 0;
  group_ = 0;
  lit_ = false;
  return entries;
}

std::vector<cVelmarPanelTest::sKeyRow> cVelmarPanelTest::LoadLedTestKeys() const {
  std::vector<sKeyRow> rows;
  const std::vector<sKeyRow>& table = KeyTable();
  const bool two = cSelfTestMgr::IsTwoChannelConfig();
  const bool mixed = g_InstrumentInfo.IsMixedSignal();
  // Stops one short to leave out the end row, whose code 38 would otherwise appear twice.
  for (size_t i = 0; i + 1 < table.size(); ++i)
    if (!CodeAbsent(table[i].code, two, mixed)) rows.push_back(table[i]);
  return rows;
}

// Clears the knob and key results only; the LED selection is reset by InitLedTestDlg.
void cVelmarPanelTest::ResetPanelTestState() {
  boxOpen_ = false;
  invalidCode_ = false;
  for (int32_t& s : state_) s = 0;
}

}  // namespace Velmar
