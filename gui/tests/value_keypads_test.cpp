// The value keypads opened by a value field over test records: the keypad base (caption,
// placement, the field's limit and selection), the numeric keypad's grammar, multipliers, limits
// and number types, and the two hexadecimal keypads. Keys are clicked on the keypad or typed on
// the desktop's keyboard while the keypad's modal loop runs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "gui/hex_pads.h"
#include "gui/num_pad.h"
#include "gui/scope_continuous.h"
#include "gui/scope_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard_layout.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"

namespace dialog_test {
namespace value_keypads_test {

constexpr int32_t kGroup = 19;
constexpr int32_t kHostId = 4312;
constexpr int32_t kValue = 1;
// Derived from the group and the value id, so the item in the template and the row in the control
// table agree on one number.
constexpr int32_t kFieldItem = BoundItemId(kGroup, kValue);
// The number expected in the message list when the hex keypad refuses an entry.
constexpr int32_t kAtLimitMessage = 23;
// Wide enough to keep the record's limits out of the way: the largest value the multiplier test
// enters is 3e9.
constexpr double kBig = 1e12;

// The smallest dialog that can show one value field. It does not own the field: the fixture makes
// it, passes the pointer in and must keep it alive as long as this dialog is registered.
class HostDlg : public CScopeDlg {
 public:
  explicit HostDlg(CScopeContinuous* field) : CScopeDlg(kHostId, HWND()) {
    ui::DialogTemplate t;
    t.cx = 200;
    t.cy = 80;
    t.caption = "Host";
    t.items = {{WC_EDIT, "", kFieldItem, WS_VISIBLE | ES_READONLY, 0, 10, 10, 80, 12}};
    SetTemplate(t);
    // The empty second row ends the table.
    const sDlgCtrlEntry rows[] = {{field, kFieldItem, 0}, {}};
    SetControlTable(rows);
  }
};

// Every test follows one path: Open or OpenNumber puts a fresh record under the host's field,
// RunKeypad clicks the field and drives the keypad from a script, and Value reads back what
// reached the record.
class ValueKeypads : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The list is shared by all tests in the process, so messages from an earlier one would be
    // counted here.
    cDialogSettingsNeighbours::Messages().clear();
    // A Shift left down by an earlier test would change the characters typed in this one.
    ui::ResetKeyState();
  }
  void TearDown() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(kHostId, IDCANCEL);
    Pump();
    ui::ResetKeyState();
    DialogTest::TearDown();
    // Released last, because the registered host dialog holds a plain pointer to it.
    field_.reset();
  }
  // A host dialog with a value field over a fresh record made by `make`; the field (in decimal or
  // hex mode, as the test's first opening chose) and its host live for the whole test.
  void Open(const std::function<sControl*(TestGroup&)>& make, int32_t entryMode = CScopeContinuous::kEntryDecimal) {
    // The group is replaced below and its record goes with it, so the host must not be showing
    // that record any more.
    if (g_pDlgMgr->IsDialogOpen(kHostId)) g_pDlgMgr->CloseDialog(kHostId, IDCANCEL);
    Pump();
    group_ = std::make_unique<TestGroup>(kGroup);
    record_ = make(*group_);
    group_->Install();
    // Field and host are made on the first call only; later calls just bind the same field to the
    // new record. The entry mode of a later call therefore has no effect.
    if (!field_) {
      field_ = std::make_unique<CScopeContinuous>(4, entryMode);
      ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::make_unique<HostDlg>(field_.get())));
    }
    field_->BindControlRecord(record_, false);  // a kept window keeps its binding
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kHostId, 0, cDlgMgr::kModeless, -1, 0), 1);
    Pump();
  }
  // `fallback` is what the Default key enters, and `digits` the count of significant digits shown:
  // with 3, the value 1000 starts as "+1.00E+03" and 20 reads "+20.0".
  void OpenNumber(int32_t subtype, double min, double max, double value, double fallback = 0,
                  int32_t digits = 3, uint32_t flags = 0, const char* name = "value") {
    Open([=](TestGroup& g) { return g.AddNumber(kValue, subtype, min, max, value, fallback, digits, flags, name); });
  }
  // Clicks the field; `act` runs on the keypad once it is up. The keypad's end code.
  INT_PTR RunKeypad(const std::function<void(HWND)>& act) {
    // Must be in place before the click. The keypad runs its own modal loop inside the Pump below,
    // so the lines after that Pump wait until the keypad has closed. `act` therefore has to close
    // it, by Cancel, OK or an accepting key.
    ui::testkit::DialogScript script;
    bool ran = false;
    script.Then([&](HWND keypad) {
      ran = true;
      keypad_ = keypad;
      act(keypad);
    });
    RECT r{};
    ui::GetWindowRect(field_->Hwnd(), &r);
    // Each click lands apart from the last, so that two openings never make a double click.
    clickShift_ = clickShift_ ? 0 : kClickApart;
    // The first opening clicks kClickApart to the right of the centre, the second on the centre,
    // and so on in turn.
    const POINT p{(r.left + r.right) / 2 + clickShift_, (r.top + r.bottom) / 2};
    ui::input::MouseMove(p);
    ui::input::MouseButton(p, ui::input::Button::kLeft, true);
    ui::input::MouseButton(p, ui::input::Button::kLeft, false);
    Pump();
    // Without this, a keypad that never came up could pass for one that left the value alone.
    EXPECT_TRUE(ran);
    return ran ? 1 : 0;
  }
  static void Press(HWND keypad, int32_t id) {
    ui::SendMessage(ui::GetDlgItem(keypad, id), BM_CLICK, 0, 0);
    ui::testkit::PumpDialogUntilIdle(keypad);
  }
  // Types on the keyboard (the entry field has the focus).
  static void Type(HWND keypad, const std::string& text) {
    for (char c : text) {
      // The result holds the virtual key in its low byte and the shift state above it, so 'G'
      // gives the G key with Shift while 'g' gives the same key without.
      const int16_t scan = ui::VkKeyScanA(c);
      const bool shift = (scan & kKeyScanShift) != 0;
      // Shift is held around the key and let go again, so the next character starts from a clean
      // state.
      if (shift) ui::input::Key(VK_SHIFT, true);
      ui::input::Key(static_cast<UINT>(scan & 0xFF), true, static_cast<uint8_t>(c));
      ui::input::Key(static_cast<UINT>(scan & 0xFF), false);
      if (shift) ui::input::Key(VK_SHIFT, false);
      ui::testkit::PumpDialogUntilIdle(keypad);
    }
  }
  static std::string Entry(HWND keypad) { return ui::GetDlgItemTextString(keypad, kKeypadEntryId); }
  static void SetEntry(HWND keypad, const std::string& text, int caret = -1) {
    HWND field = ui::GetDlgItem(keypad, kKeypadEntryId);
    // Sets the text directly and not by keys, so a case can start from text such as "5", without
    // the sign that the keypad's own keys put in front.
    ui::SetWindowText(field, text.c_str());
    const int at = caret < 0 ? static_cast<int>(text.size()) : caret;
    // Equal start and end place the caret without selecting anything, so the next key adds to the
    // text. Right after opening it is different: there the first key replaces the whole start.
    ui::SendMessage(field, EM_SETSEL, static_cast<WPARAM>(at), at);
  }
  // Reads the record and not the field's text, so it shows what the keypad wrote.
  double Value() const {
    double v = 0;
    GetContinuousAsDouble(record_, &v);
    return v;
  }

  // More than the double-click distance even if that reaches to both sides of a point: for a
  // distance d the shift is 2d + 1.
  static constexpr int kClickApart = 2 * ui::input::kDoubleClickDistance + 1;
  int clickShift_ = 0;
  std::unique_ptr<TestGroup> group_;
  sControl* record_ = nullptr;
  std::unique_ptr<CScopeContinuous> field_;
  HWND keypad_;
};

// Numeric keys by token: digits, "." point, "s" the +- key, "E" exponent, "<" Del, "C" Clear,
// multipliers m u n p K M G.
int32_t NumKey(char token) {
  switch (token) {
    case '.': return kNumPadPointId;
    case 's': return kNumPadSignId;
    case 'E': return kNumPadExponentId;
    case '<': return kNumPadDeleteId;
    case 'C': return kNumPadClearId;
    case 'm': return kNumPadMilliId;
    case 'u': return kNumPadMicroId;
    case 'n': return kNumPadNanoId;
    case 'p': return kNumPadPicoId;
    case 'K': return kNumPadKiloId;
    case 'M': return kNumPadMegaId;
    case 'G': return kNumPadGigaId;
    // The digit keys have consecutive ids, so '7' gives kNumPadDigit0Id + 7. Any other character
    // lands here too, so tokens must come from the list above.
    default: return kNumPadDigit0Id + (token - '0');
  }
}

// A multiplier key accepts the entry and closes the keypad, so it has to be the last token.
void PressAll(HWND keypad, const std::string& tokens) {
  for (char t : tokens) {
    ui::SendMessage(ui::GetDlgItem(keypad, NumKey(t)), BM_CLICK, 0, 0);
    ui::testkit::PumpDialogUntilIdle(keypad);
  }
}

// ---- the keypad base

TEST_F(ValueKeypads, TheCaptionNamesTheValueAndTheWholeStartIsReplacedByTheFirstKey) {
  struct Case {
    const char* name;
    const char* caption;
  } cases[] = {{"", "Enter Value"}, {"delay", "Enter Delay"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    OpenNumber(kSubtypeInt, -100, 100, 10, 0, 3, 0, c.name);
    // Filled while the keypad is up and compared afterwards, when its window is gone.
    std::string caption, start, afterKey;
    RunKeypad([&](HWND k) {
      caption = ui::GetWindowTextString(k);
      start = Entry(k);
      // The start text is "+10" and the result must be "+7", not "+107": the first key replaces
      // all of it, and the keypad adds the sign by itself.
      Press(k, NumKey('7'));
      afterKey = Entry(k);
      Press(k, IDCANCEL);
    });
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(start, "+10");
    EXPECT_EQ(afterKey, "+7");
    EXPECT_EQ(Value(), 10);  // Cancel writes nothing
  }
}

TEST_F(ValueKeypads, TheFieldHoldsAtMostTwentyCharacters) {
  OpenNumber(kSubtypeDouble, -kBig, kBig, 0);
  std::string entry;
  RunKeypad([&](HWND k) {
    // Twenty-five digits are typed. The sign counts towards the limit of twenty, so "+" and the
    // first nineteen digits remain.
    Type(k, "1234567890123456789012345");
    entry = Entry(k);
    Press(k, IDCANCEL);
  });
  EXPECT_EQ(entry, "+1234567890123456789");
}

TEST_F(ValueKeypads, TheKeypadStaysOnTheScreenBesideItsOpener) {
  OpenNumber(kSubtypeDouble, -kBig, kBig, 0);
  auto* pad = dynamic_cast<CNumPad*>(g_pDlgMgr->GetDialog(kNumPadDialogId));
  ASSERT_NE(pad, nullptr);
  // The rectangles are made up to reach each branch of the placement. An opener ending at 630 has
  // the keypad on its left, ending at 560; one ending at 80 has it on its right, moved up to the
  // screen's bottom; an empty one puts it in the top left corner.
  struct Case {
    const char* what;
    RECT opener;
  } cases[] = {{"right edge", {560, 100, 630, 115}}, {"bottom", {10, 460, 80, 475}}, {"zero", {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RECT at{};
    ui::testkit::DialogScript script;
    script.Then([&](HWND k) {
      ui::GetWindowRect(k, &at);
      ui::EndDialog(k, IDCANCEL);
    });
    // Set by hand, not by a click on the field, so that the test chooses the rectangle.
    pad->SetOpener(field_.get(), c.opener, "");
    // Modal: the call returns after the script has ended the dialog, and the rectangle read there
    // is ready to check.
    g_pDlgMgr->OpenDialog(kNumPadDialogId, kHostId, cDlgMgr::kModal, -1, 0);
    Pump();
    EXPECT_GE(at.left, 0);
    EXPECT_GE(at.top, 0);
    EXPECT_LE(at.right, ui::kScreenWidth);
    EXPECT_LE(at.bottom, ui::kScreenHeight);
    if (c.opener.right == 0) {
      EXPECT_EQ(at.left, 0);
      EXPECT_EQ(at.top, 0);
    } else if (c.opener.right > ui::kScreenWidth / 2) {
      EXPECT_EQ(at.right, c.opener.left);  // on its left, not over it
    } else {
      EXPECT_EQ(at.left, c.opener.right);
      EXPECT_EQ(at.bottom, ui::kScreenHeight);  // moved up
    }
  }
}

TEST_F(ValueKeypads, AKeypadOpenedWithoutAnOpenerEditsNothing) {
  OpenNumber(kSubtypeDouble, -kBig, kBig, 4);
  auto* pad = dynamic_cast<CNumPad*>(g_pDlgMgr->GetDialog(kNumPadDialogId));
  ASSERT_NE(pad, nullptr);
  {
    // An earlier opener that is gone by the next opening.
    CScopeButton gone;
    // Bound to the real record, so that a keypad still holding on to this opener would change a
    // value the test can see.
    gone.BindControlRecord(record_, false);
    pad->SetOpener(&gone, RECT{}, "gone");
    ui::testkit::DialogScript script;
    script.Then([](HWND k) { Press(k, IDCANCEL); });
    g_pDlgMgr->OpenDialog(kNumPadDialogId, 0, cDlgMgr::kModal, -1, 0);
  }
  std::string start;
  ui::testkit::DialogScript script;
  script.Then([&](HWND k) {
    start = Entry(k);
    // The record holds 4, so a 7 at the end would show that the keypad still wrote to the earlier
    // opener's record.
    SetEntry(k, "+7");
    Press(k, IDOK);
  });
  g_pDlgMgr->OpenDialog(kNumPadDialogId, 0, cDlgMgr::kModal, -1, 0);
  EXPECT_EQ(start, "");
  EXPECT_EQ(Value(), 4);
}

// ---- the numeric keypad

TEST_F(ValueKeypads, NumericKeysFollowTheNumberGrammar) {
  struct Case {
    const char* start;  // the field's text, caret at `caret` (-1: the end); null: cleared
    int caret;
    // The keys are clicked first and `typed` follows on the keyboard, so one case can check that
    // unwanted characters leave a clicked entry alone.
    const char* keys;
    const char* typed;
    // A digit or a point gets its "+" and, where needed, a leading 0, so "." shows "+0.". An E on
    // an empty field brings its own number, "+1.00E". The sign key turns the sign of the number
    // or, with the caret behind the E, that of the exponent: "1E+3" becomes "1E-3".
    const char* shows;
  } cases[] = {
      {nullptr, -1, "5", "", "+5"},
      {nullptr, -1, ".", "", "+0."},
      {nullptr, -1, "s.", "", "-0."},
      {nullptr, -1, "1.5E3", "", "+1.5E+3"},
      {nullptr, -1, "1.5E33", "", "+1.5E+33"},
      {nullptr, -1, "1.5E333", "", "+1.5E+33"},  // a third exponent digit
      {"+1.5E+3", 5, "<", "", "+1.5"},          // Del after the E takes the exponent
      {nullptr, -1, "E", "", "+1.00E"},
      {nullptr, -1, "1.5EE", "", "+1.5E"},      // a second E
      {nullptr, -1, "1.5E3E", "", "+1.5E+3"},
      {nullptr, -1, "1.5.", "", "+1.5"},        // a second point
      {nullptr, -1, "5s", "", "-5"},
      {nullptr, -1, "5ss", "", "+5"},
      {"5", -1, "s", "", "+5"},
      {"1E+3", 2, "s", "", "1E-3"},            // the exponent's sign
      {nullptr, -1, "5", "x *q", "+5"},         // other letters, a blank, an asterisk
      {nullptr, -1, "", "--5", "-5"},
      {nullptr, -1, "", "1e", "+1E"},
      {nullptr, -1, "", "-", "-"},
  };
  // One opening serves all cases, since each ends with Cancel and leaves the record as it was.
  OpenNumber(kSubtypeDouble, -kBig, kBig, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start ? c.start : "") + "|" + c.keys + "|" + c.typed);
    std::string shows;
    RunKeypad([&](HWND k) {
      if (c.start)
        SetEntry(k, c.start, c.caret);
      else
        Press(k, kNumPadClearId);
      PressAll(k, c.keys);
      Type(k, c.typed);
      shows = Entry(k);
      Press(k, IDCANCEL);
    });
    EXPECT_EQ(shows, c.shows);
  }
}

TEST_F(ValueKeypads, AMultiplierCompletesTheEntryAndAcceptsIt) {
  struct Case {
    // With kValLargeMultipliers the keypad offers K, M and G instead of the small multipliers,
    // which the cases that click K or G need. Typed letters do not depend on it: "M" gives mega
    // with no flag set.
    uint32_t flags;
    const char* start;
    const char* keys;
    const char* typed;
    // A multiplier without digits counts as one of its unit, so K alone writes 1000 and the sign
    // key followed by K writes -1000.
    double written;
  } cases[] = {
      {0, nullptr, "2m", "", 0.002},
      {0, "+2E+06", "u", "", 2e-6},  // the old exponent is replaced
      {0, nullptr, "2p", "", 2e-12},
      {kValLargeMultipliers, nullptr, "K", "", 1000},
      {kValLargeMultipliers, nullptr, "sK", "", -1000},
      {kValLargeMultipliers, nullptr, "3G", "", 3e9},
      {0, nullptr, "2", "M", 2e6},  // typed: upper-case M is mega
      {0, nullptr, "2", "m", 0.002},
      {0, nullptr, "4", "\r", 4},  // Enter accepts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + "|" + c.typed);
    // A new record with the value 0 for each case, so that a keypad that writes nothing cannot
    // pass on the result of the case before.
    OpenNumber(kSubtypeDouble, -kBig, kBig, 0, 0, 3, c.flags);
    bool stillOpen = true;
    RunKeypad([&](HWND k) {
      if (c.start)
        SetEntry(k, c.start);
      else
        Press(k, kNumPadClearId);
      PressAll(k, c.keys);
      Type(k, c.typed);
      stillOpen = g_pDlgMgr->IsDialogOpen(kNumPadDialogId) && ui::IsWindowVisible(k);
      // Cancel is pressed only if the keypad failed to close; otherwise its window is already
      // gone.
      if (stillOpen) Press(k, IDCANCEL);
    });
    EXPECT_FALSE(stillOpen);
    // The tolerance scales with the expected value. A fixed one would let 2e-12 pass as 0.
    EXPECT_NEAR(Value(), c.written, std::fabs(c.written) * 1e-9);
  }
}

TEST_F(ValueKeypads, OkClampsToTheNumberType) {
  struct Case {
    int32_t subtype;
    double min, max;
    const char* entry;
    // An entry outside the type's range ends at the nearest limit and does not wrap: -5 becomes 0
    // in an unsigned record, and 5e9 becomes 4294967295. A fraction is cut towards zero in an
    // integer record, so -7.9 gives -7.
    double written;
  } cases[] = {
      {kSubtypeFloat, -3.4028235e38, 3.4028235e38, "+1E+39", 3.4028235e38},
      {kSubtypeUInt, 0, 4294967295.0, "-5", 0},
      {kSubtypeUInt, 0, 4294967295.0, "+5E+09", 4294967295.0},
      {kSubtypeInt, -2147483648.0, 2147483647.0, "+3E+09", 2147483647.0},
      {kSubtypeInt, -2147483648.0, 2147483647.0, "-7.9", -7},
      {kSubtypeDouble, -kBig, kBig, "+2.5E-03", 0.0025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Starts from 1, a value no case expects, so an entry that was not written shows.
    OpenNumber(c.subtype, c.min, c.max, 1, 1, 9);
    RunKeypad([&](HWND k) {
      SetEntry(k, c.entry);
      Press(k, IDOK);
    });
    // Where 0 is expected the tolerance is 0 as well, and the match must be exact.
    EXPECT_NEAR(Value(), c.written, std::fabs(c.written) * 1e-5);  // a float keeps six digits
  }
}

TEST_F(ValueKeypads, TheStartTextAndTheLimitKeysFollowTheSetting) {
  struct Case {
    double value;
    uint32_t flags;
    const char* start;
  } cases[] = {{1000, 0, "+1.00E+03"}, {-2, 0, "-2.00"}, {5, kValPlusMinus, "5.00"}};
  // The start text shows three significant digits, with an exponent for 1000 but not for 2.
  // kValPlusMinus drops the leading plus, so 5 reads "5.00".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    OpenNumber(kSubtypeDouble, -1000, 1000, c.value, 0, 3, c.flags);
    std::string start, max;
    bool open = false;
    RunKeypad([&](HWND k) {
      start = Entry(k);
      Press(k, kNumPadMaxId);
      max = Entry(k);
      open = ui::IsWindowVisible(k) != FALSE;
      Press(k, IDCANCEL);
    });
    EXPECT_EQ(start, c.start);
    if (!c.flags) {
      EXPECT_EQ(max, "+1.00e+03");  // lower-case e, the keypad stays open
      EXPECT_TRUE(open);
    }
  }
  // Min and Default.
  OpenNumber(kSubtypeDouble, -1000, 1000, 3, 20);
  std::string min, def;
  // Both keys are pressed in one opening: Default has to replace the text that Min put there, not
  // add to it.
  RunKeypad([&](HWND k) {
    Press(k, kNumPadMinId);
    min = Entry(k);
    Press(k, kNumPadDefaultId);
    def = Entry(k);
    Press(k, IDCANCEL);
  });
  EXPECT_EQ(min, "-1.00e+03");
  EXPECT_EQ(def, "+20.0");
  // The limit keys change the entry alone; after Cancel the record still holds 3.
  EXPECT_EQ(Value(), 3);
}

TEST_F(ValueKeypads, TheMultiplierKeysFollowTheMinimum) {
  struct Case {
    int32_t subtype;
    double min;
    uint32_t flags;
    // True where K, M and G are expected. A minimum of 1 leaves no use for fractions and selects
    // them, for doubles as for unsigned values; a minimum of 0 selects the small ones unless the
    // flag asks otherwise.
    bool large;
  } cases[] = {{kSubtypeDouble, 1, 0, true}, {kSubtypeDouble, 0, 0, false},
               {kSubtypeDouble, 0, kValLargeMultipliers, true}, {kSubtypeUInt, 1, 0, true},
               {kSubtypeUInt, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min);
    OpenNumber(c.subtype, c.min, 1000, 10, 10, 3, c.flags);
    // One key stands for each set, and both are read, because showing one set has to hide the
    // other.
    bool kilo = false, milli = false;
    RunKeypad([&](HWND k) {
      kilo = ui::IsWindowVisible(ui::GetDlgItem(k, kNumPadKiloId)) != FALSE;
      milli = ui::IsWindowVisible(ui::GetDlgItem(k, kNumPadMilliId)) != FALSE;
      Press(k, IDCANCEL);
    });
    EXPECT_EQ(kilo, c.large);
    EXPECT_EQ(milli, !c.large);
  }
}

// ---- the hexadecimal keypads

TEST_F(ValueKeypads, TheHexKeypadTakesHexDigitsInUpperCase) {
  Open([](TestGroup& g) { return g.AddNumber(kValue, kSubtypeUInt, 0, 4294967295.0, 0, 0); },
       CScopeContinuous::kEntryHex);
  std::string shows, keys;
  RunKeypad([&](HWND k) {
    Press(k, kHexPadClearId);
    // Of these six characters only "a" and "1" are hex digits, and "a" arrives in upper case, so
    // "A1" remains.
    Type(k, "gGa1X$");
    shows = Entry(k);
    Press(k, kHexPadClearId);
    // The letter keys have consecutive ids starting at A, so adding 5 gives F. F, 1, Del and 2
    // then leave "F2".
    Press(k, kHexPadLetterAId + 5);  // F
    Press(k, 56670);                 // 1
    Press(k, kHexPadDeleteId);
    Press(k, 56671);  // 2
    keys = Entry(k);
    Press(k, IDCANCEL);
  });
  EXPECT_EQ(shows, "A1");
  EXPECT_EQ(keys, "F2");
}

TEST_F(ValueKeypads, TheHexKeypadWritesIntegersOnly) {
  struct Case {
    int32_t subtype;
    double min, max, value;
    const char* start;   // what the keypad shows
    const char* entry;   // null: Clear
    // Entries are read as unsigned 32-bit numbers: "80000000" is 2147483648, one above the signed
    // maximum, and so is written as 2147483647 and not as a negative value. A cleared field writes
    // 0. In float and double records OK closes the keypad and leaves the 9.
    double written;
  } cases[] = {
      {kSubtypeUInt, 0, 4294967295.0, 7, "7", "1F", 31},
      {kSubtypeInt, -2147483648.0, 2147483647.0, -1, "FFFFFFFF", "80000000", 2147483647},
      {kSubtypeInt, -2147483648.0, 2147483647.0, 5, "5", nullptr, 0},
      {kSubtypeDouble, -kBig, kBig, 9, "9", "1F", 9},  // left alone
      {kSubtypeFloat, -kBig, kBig, 9, "9", "1F", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Open([&](TestGroup& g) { return g.AddNumber(kValue, c.subtype, c.min, c.max, c.value, 0); },
         CScopeContinuous::kEntryHex);
    // -1 starts as "FFFFFFFF", the 32-bit pattern of the value and not a signed number.
    std::string start;
    bool closed = false;
    RunKeypad([&](HWND k) {
      start = Entry(k);
      if (c.entry)
        SetEntry(k, c.entry);
      else
        Press(k, kHexPadClearId);
      Press(k, IDOK);
      closed = !g_pDlgMgr->IsDialogOpen(kHexPadDialogId);
    });
    EXPECT_EQ(start, c.start);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Value(), c.written);
  }
}

TEST_F(ValueKeypads, AHexValueWiderThanThirtyTwoBitsIsRefusedAndTheKeypadStaysOpen) {
  Open([](TestGroup& g) { return g.AddNumber(kValue, kSubtypeUInt, 0, 4294967295.0, 7, 0, 3, 0, "mask"); },
       CScopeContinuous::kEntryHex);
  bool open = false;
  RunKeypad([&](HWND k) {
    // Nine digits, 4294967296 in decimal: one more than 32 bits can hold.
    SetEntry(k, "100000000");
    Press(k, IDOK);
    open = g_pDlgMgr->IsDialogOpen(kHexPadDialogId) && ui::IsWindow(k);
    Press(k, kHexPadClearId);
    // The keypad must still be usable after the refusal. The Enter at the end closes it, so no
    // Cancel follows.
    Type(k, "FFFFFFFF\r");  // Enter accepts what fits
  });
  EXPECT_TRUE(open);
  // Exactly one message: the refused entry gave it, and the accepted one added none.
  EXPECT_EQ(cDialogSettingsNeighbours::Messages(), (std::vector<int32_t>{kAtLimitMessage}));
  EXPECT_EQ(Value(), 4294967295.0);
}

TEST_F(ValueKeypads, TheExtendedHexKeypadEditsAPatternText) {
  struct Case {
    // Counts the ending NUL: with 9, eight of the ten typed characters are kept. The 0 in the
    // second case does not cut the text at all.
    int32_t maxLength;
    const char* typed;
    // Unlike the plain hex keypad, this one takes "$" and "X" besides the hex digits. "g" is still
    // refused, and letters turn to upper case.
    const char* result;
  } cases[] = {{9, "12345678FF", "12345678"}, {0, "a$x9g", "A$X9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    char text[300] = "old";
    std::string caption;
    // Prepared before the call, because AlphaPadEdit does not return until the keypad has closed.
    ui::testkit::DialogScript script;
    script.Then([&](HWND k) {
      caption = ui::GetWindowTextString(k);
      Press(k, kHexPadClearId);
      Type(k, c.typed);
      Press(k, IDOK);
    });
    // The result is 1 after OK, and the edited text is then in the caller's buffer.
    EXPECT_EQ(AlphaPadEdit(text, "hex pattern (8 digits)", c.maxLength, "old", 0, 0, kHexAugPadDialogId), 1);
    EXPECT_EQ(caption, "Enter hex pattern (8 digits)");
    EXPECT_STREQ(text, c.result);
  }
  // The buffer differs from the start text "12" handed to the keypad, so a Cancel that copied the
  // start text back would be noticed.
  char text[8] = "keep";
  ui::testkit::DialogScript script;
  script.Then([&](HWND k) { Press(k, IDCANCEL); });
  EXPECT_EQ(HexAugPadEdit(text, "p", 8, "12", 0), 0);
  EXPECT_STREQ(text, "keep");
}

}  // namespace
}  // namespace dialog_test
