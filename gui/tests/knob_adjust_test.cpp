// The knob adjust box over test records: what each change of its target shows, the compact look
// outside the graphical interface, its closing, and the view's offset key that opens it.
#include <gtest/gtest.h>

#include <string>

#include "gui/adjust_dialog.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/undo_dialogs.h"
#include "platform/ui/compositor.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/message.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace knob_adjust_test {

using dialog_test::DialogTest;
using dialog_test::TestGroup;

constexpr int32_t kGroup = 19;

// The records offset_ and level_ are the two targets the box can switch between. Open goes through
// OpenAdjustDlg as a caller would, while direct calls of SetAdjustTarget return bits that tell
// which parts of the box had to change.
class KnobAdjust : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    offset_ = group_.AddContinuous(1, -100, 100, 10, 0, "offset");
    level_ = group_.AddContinuous(2, 0, 50, 5, 0, "level");
    group_.Install();
    // The manager holds the box before it is opened, and the same object serves each opening and
    // closing within a test, so one pointer is enough.
    dlg_ = dynamic_cast<CAdjustDlg*>(g_pDlgMgr->GetDialog(kAdjustDialogId));
    ASSERT_NE(dlg_, nullptr);
  }
  void Open(sControl* record, const sAdjustStyle* style, const sAdjustColours* colours,
            const char* title) {
    OpenAdjustDlg(record, 0, style, colours, title);
    Pump();
    ASSERT_TRUE(dlg_->IsOpen());
  }
  // The box's picture as the screen shows it.
  std::vector<uint32_t> Picture() {
    // Pending paint messages must be handled first, or the composed screen could show the box as
    // it was before the last change.
    Pump();
    // The whole screen is composed and the box's rectangle is then cut out row by row. Two
    // pictures are equal only if their number of pixels and each colour agree.
    const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
    const RECT r = dlg_->GetDialogRect();
    std::vector<uint32_t> pixels;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) pixels.push_back(screen->GetPixel(x, y));
    return pixels;
  }
  TestGroup group_{kGroup};
  sControl* offset_ = nullptr;
  sControl* level_ = nullptr;
  CAdjustDlg* dlg_ = nullptr;
};

TEST_F(KnobAdjust, TheSameTargetTwiceChangesNothingOnTheScreen) {
  const sAdjustStyle style{5, 0, 0};
  const sAdjustColours colours{21, 19};
  Open(offset_, &style, &colours, "Channel 1 Offset");
  const std::vector<uint32_t> before = Picture();
  // The result 0 also shows that OpenAdjustDlg had left the box compact, because asking for the
  // compact form here changes nothing.
  EXPECT_EQ(dlg_->SetAdjustTarget(offset_, &style, &colours, "Channel 1 Offset", true), 0u);
  // The second opening goes through the full path on a box that is already open and must leave
  // each pixel as it was.
  Open(offset_, &style, &colours, "Channel 1 Offset");
  EXPECT_EQ(Picture(), before);
}

TEST_F(KnobAdjust, EachChangeOfTheTargetGivesItsBits) {
  const sAdjustStyle style{4, 0, 0};
  const sAdjustColours colours{21, 19};
  Open(offset_, &style, &colours, "Offset");
  // The form the box opened in is passed back in each case below, so the compact bit never mixes
  // with the bits under test.
  const bool compact = dlg_->Compact();
  const sAdjustStyle arrows{4, 220, 219};
  const sAdjustStyle other{1, 0, 0};
  const sAdjustColours recoloured{22, 19};
  // Kind 7 has no field of its own. The box stays with kind 4, which is why the next case, with no
  // style at all, reports the title alone.
  const sAdjustStyle noField{7, 0, 0};
  const std::string longTitle(100, 'x');
  // The cases build on each other: the expected bits are the difference from the case before, not
  // from the opening. The second, for instance, keeps the new colours and so reports only the
  // rebinding. A case added, removed or moved changes what its successor must report. Where the
  // kind changes, the images bit comes along, since the arrow images go with the kind.
  const struct {
    const char* name;
    sControl* record;
    const sAdjustStyle* style;
    const sAdjustColours* colours;
    const char* title;
    uint32_t bits;
  } cases[] = {
      {"colours alone", offset_, &style, &recoloured, "Offset", CAdjustDlg::kColours},
      {"another record", level_, &style, &recoloured, "Offset", CAdjustDlg::kRebind},
      {"arrow images", level_, &arrows, &recoloured, "Offset", CAdjustDlg::kImages},
      {"another kind", level_, &other, &recoloured, "Offset",
       CAdjustDlg::kStyle | CAdjustDlg::kImages},
      {"no style: back to kind 4", level_, nullptr, &recoloured, "Offset",
       CAdjustDlg::kStyle | CAdjustDlg::kImages},
      {"no colours", level_, nullptr, nullptr, "Offset", CAdjustDlg::kColours},
      {"no title", level_, nullptr, nullptr, nullptr, CAdjustDlg::kTitle},
      {"a kind without a field keeps the field", level_, &noField, nullptr, nullptr, 0},
      {"a long title", level_, nullptr, nullptr, longTitle.c_str(), CAdjustDlg::kTitle},
  };
  for (const auto& c : cases) {
    CScopeContinuous* before = dlg_->Current();
    EXPECT_EQ(dlg_->SetAdjustTarget(c.record, c.style, c.colours, c.title, compact), c.bits)
        << c.name;
    // The field object may change only together with the style bit. A new record is bound to the
    // same field instead.
    if (!(c.bits & CAdjustDlg::kStyle)) EXPECT_EQ(dlg_->Current(), before) << c.name;
    EXPECT_EQ(dlg_->Current()->GetControlRecord(), c.record) << c.name;
  }
  // Recoloured without rebinding: the field and its arrows take the colours.
  dlg_->SetAdjustTarget(level_, nullptr, &recoloured, nullptr, compact);
  // The previous target had no colours, so these two values can come only from the call just made.
  EXPECT_EQ(dlg_->Current()->GetTextColor(), 22);
  EXPECT_EQ(dlg_->Current()->GetBkColor(), 19);
  ASSERT_NE(dlg_->Current()->ArrowPair(), nullptr);
  EXPECT_EQ(dlg_->Current()->ArrowPair()->GetTextColor(), 22);
  // A title of 100 characters keeps 79.
  dlg_->SetAdjustTarget(level_, nullptr, nullptr, longTitle.c_str(), compact);
  // The stored title and the shown one are cut at the same length, so they always match here.
  EXPECT_EQ(dlg_->StoredTitle(), std::string(79, 'x'));
  EXPECT_EQ(dlg_->Title().GetText(), std::string(79, 'x'));
}

TEST_F(KnobAdjust, KindsPickTheirFieldAndArrowImages) {
  // Kinds 260 and 261 are 256 + 4 and 256 + 5. They use fields 6 and 7, two beyond those of kinds
  // 4 and 5, but the same arrow images as these.
  const struct {
    int32_t kind;
    int32_t field;
    uint32_t image1, image2;
  } cases[] = {{4, 4, 221, 222}, {5, 5, 220, 219}, {260, 6, 221, 222}, {261, 7, 220, 219}};
  Open(offset_, nullptr, nullptr, nullptr);
  for (const auto& c : cases) {
    // Image numbers of 0 leave the choice to the kind. The images expected below are therefore the
    // kind's own and not given by the caller.
    const sAdjustStyle style{c.kind, 0, 0};
    dlg_->SetAdjustTarget(offset_, &style, nullptr, nullptr, false);
    ASSERT_EQ(dlg_->Current(), &dlg_->Field(c.field)) << c.kind;
    EXPECT_EQ(dlg_->Current()->Id(), CAdjustDlg::kFirstFieldId + c.field) << c.kind;
    EXPECT_EQ(dlg_->Current()->GetControlRecord(), offset_) << c.kind;
    CScopeCustomSpin* pair = dlg_->Current()->ArrowPair();
    ASSERT_NE(pair, nullptr) << c.kind;
    EXPECT_EQ(pair->ImageId(), c.image1) << c.kind;
    // The arrow pair consists of two controls: the first carries image1 and its partner image2.
    EXPECT_EQ(pair->Partner()->ImageId(), c.image2) << c.kind;
    // Only the current field shows.
    for (int32_t i = 0; i < CAdjustDlg::kFieldCount; ++i)
      EXPECT_EQ(dlg_->Field(i).IsVisible(), i == c.field) << c.kind << " field " << i;
  }
  // An empty title shows the record's name.
  EXPECT_EQ(dlg_->Title().GetText(), "offset");
}

TEST_F(KnobAdjust, CompactOutsideTheGraphicalInterface) {
  Open(offset_, nullptr, nullptr, "Offset");
  // The box may have opened compact, so the full form is asked for explicitly before it is
  // measured.
  dlg_->SetAdjustTarget(offset_, nullptr, nullptr, "Offset", false);
  Pump();
  const RECT full = dlg_->GetDialogRect();
  EXPECT_NE(ui::GetWindowLongPtr(dlg_->Hwnd(), GWL_STYLE) & WS_CAPTION, 0);
  ASSERT_NE(dlg_->Current()->ArrowPair(), nullptr);
  EXPECT_TRUE(dlg_->Current()->ArrowPair()->IsVisible());
  // Record, style, colours and title are the same as before, so the compact bit must stand alone.
  EXPECT_EQ(dlg_->SetAdjustTarget(offset_, nullptr, nullptr, "Offset", true),
            CAdjustDlg::kCompact);
  Pump();
  const RECT compact = dlg_->GetDialogRect();
  EXPECT_EQ(ui::GetWindowLongPtr(dlg_->Hwnd(), GWL_STYLE) & WS_CAPTION, 0);
  // Without its caption the box loses exactly the caption's height, so the part below it keeps its
  // size. It also gets narrower, as the arrows are hidden.
  EXPECT_EQ(compact.bottom - compact.top, (full.bottom - full.top) - ui::kCaptionHeight);
  EXPECT_LT(compact.right - compact.left, full.right - full.left);
  EXPECT_FALSE(dlg_->Current()->ArrowPair()->IsVisible());
  // In the compact form the value is only shown: the field takes no typing.
  EXPECT_TRUE(dlg_->Current()->IsReadOnly());
}

TEST_F(KnobAdjust, ClosingByRecordAndTheUndoBoxNeverShowsBesideIt) {
  EXPECT_EQ(CloseAttachedAdjustDlg(nullptr), 0);  // not open
  Open(offset_, nullptr, nullptr, nullptr);
  // A record that is not the box's target closes nothing, so a caller can name its own record
  // without shutting a box that belongs to another.
  EXPECT_EQ(CloseAttachedAdjustDlg(level_), 0);
  EXPECT_TRUE(dlg_->IsOpen());
  EXPECT_EQ(CloseAttachedAdjustDlg(offset_), 1);
  EXPECT_FALSE(dlg_->IsOpen());
  Open(offset_, nullptr, nullptr, nullptr);
  // A null record matches whatever target the box has.
  EXPECT_EQ(CloseAttachedAdjustDlg(nullptr), 1);
  EXPECT_FALSE(dlg_->IsOpen());
  // Opening it closes the "Undo/Redo" box.
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kUndoDialogId, 0, cDlgMgr::kBeside, 0, 2), 1);
  // The undo box was confirmed open just before, so finding it closed afterwards is the work of
  // this call.
  Open(level_, nullptr, nullptr, nullptr);
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kUndoDialogId));
}

TEST(KnobAdjustAlone, NothingOpensWithoutTheDialog) {
  // This is a plain test without the fixture, so it makes its own manager, one that has no adjust
  // box. Deleting a null pointer does nothing, so it does not matter whether an earlier test left
  // a manager behind.
  delete g_pDlgMgr;
  g_pDlgMgr = new cDlgMgr;
  // Neither the null record nor the missing box may lead to a crash; the call simply opens
  // nothing.
  OpenAdjustDlg(nullptr, -1, nullptr, nullptr, "x");
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kAdjustDialogId));
  EXPECT_EQ(CloseAttachedAdjustDlg(nullptr), 0);
  delete g_pDlgMgr;
  g_pDlgMgr = nullptr;
}

// The offset key of channel 1 over the instrument's own records.
class OffsetKey : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    InstallViewNeighbours(nullptr);
  }
};

TEST_F(OffsetKey, KeySixtyFourOpensTheBoxOnTheChannelOffset) {
  constexpr int32_t kChannelOne = 9, kDisplayId = 0, kOffsetId = 4;
  // Checks the premise that channel 1 is switched on before its offset key is tried.
  ASSERT_NE(GetControlInt(kChannelOne, kDisplayId), 0);
  CScopeView view;
  view.RunAction(64);
  auto* dlg = dynamic_cast<CAdjustDlg*>(g_pDlgMgr->GetOpenDialog(kAdjustDialogId));
  ASSERT_NE(dlg, nullptr);
  // The box's target and the record bound to the visible field are checked separately, since a
  // rebinding that reached only one of them would show one value and adjust another.
  EXPECT_EQ(dlg->Target(), FindControl(kChannelOne, kOffsetId));
  EXPECT_EQ(dlg->Current()->GetControlRecord(), FindControl(kChannelOne, kOffsetId));
  EXPECT_EQ(dlg->StoredTitle(), "Channel 1 Offset");
  EXPECT_EQ(dlg->Title().GetText(), "Channel 1 Offset");
}

}  // namespace knob_adjust_test
