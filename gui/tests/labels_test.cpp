// Labels over the waveform grids: the regions and which one a point belongs to, keeping a label
// inside its region, the deferred save after moves, sizing to the text; the annotations: slots,
// texts, placement, the limit of twelve, styles, copies, the re-placement when the grids change,
// their records and their re-making after a recall.
#include "gui/labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/startup_state.h"
#include "gui/annotations.h"
#include "gui/main_frame.h"
#include "gui/status_label.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/clock.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/annotation_records.h"
#include "settings/setup_slots.h"
#include "settings/tests/control_test_kit.h"

namespace labels_test {

using ui::testkit::PumpUntilIdle;

// Tests labels over two grid rectangles, one above the other: the choice of region, confinement,
// delayed saves and sizing, then the annotations and the status label. The fixture counts saves
// instead of making them, answers message boxes, clears the record block and sets the two regions.
// The tests move label windows or send them commands, then compare window rectangles, label fields
// and stored records. Regions, records and annotations are process-wide, so each test depends on
// the fixture's SetUp and TearDown.
int g_saves = 0;
class CountingSaves final : public cLabelNeighbours {
 public:
  // The counter stands outside the object because the object is handed over in a unique_ptr and
  // the tests keep no pointer to it.
  void SaveCurrentSetup() override { ++g_saves; }
};

// A plain label kind; `blankAllowed` lets its default text stay empty.
class TestLabel final : public CLabel {
 public:
  int32_t GetMaxTextLength() const override { return 20; }
  int32_t IsMultiLineText() const override { return 0; }
  int32_t IsBlankTextAllowed() const override { return blankAllowed; }
  const char* GetPromptFormat() const override { return "%d"; }
  // Keeps the reports in memory instead of the record block, so a test can see that a move was
  // reported.
  void RecordState(bool inUse) override { records.push_back(inUse); }
  bool FollowsMoves() const override { return true; }
  int32_t blankAllowed = 0;
  std::vector<bool> records;
};

// The Web Control user count of the preferences.
constexpr int32_t kWebUsersId = 28;

// Both regions are 500 wide and 160 high, with 20 rows between them. The points and limits in the
// tests follow from these numbers.
const RECT kUpper{10, 40, 510, 200};
const RECT kLower{10, 220, 510, 380};

class Labels : public ::testing::Test {
 protected:
  void SetUp() override {
    // Marks the startup as over for the test and keeps the old value, which TearDown puts back.
    startup_ = g_StartupInProgress.exchange(0);
    g_saves = 0;
    InstallLabelNeighbours(std::make_unique<CountingSaves>());
    ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) {
      boxes_.push_back(r.text);
      return answer_;
    });
    // With every record zeroed, none is in use, so no annotation or position from an earlier test
    // can return.
    std::memset(LabelBlock(), 0, kLabelBlockSize);
    const RECT two[] = {kUpper, kLower};
    SetLabelRegions(2, two);
    SetLabelRegions(2, two);
    // Cleared again so that a save caused by setting the regions does not count against the test.
    g_saves = 0;
  }
  void TearDown() override {
    // The annotations go first, while the regions, the box responder and the save counter are
    // still installed. The pump then handles whatever their removal posted.
    DeleteAllAnnotations(false);
    PumpUntilIdle();
    SetLabelRegions(0, nullptr);
    ui::SetMessageBoxResponder(nullptr);
    InstallLabelNeighbours(nullptr);
    std::memset(LabelBlock(), 0, kLabelBlockSize);
    g_StartupInProgress = startup_;
  }
  static RECT Rect(const CLabel& l) { return l.WindowRect(); }

  int32_t startup_ = 1;
  std::vector<std::string> boxes_;
  // The button that each message box returns. A test sets IDCANCEL here to refuse a question.
  int answer_ = IDOK;
};

TEST_F(Labels, APointBelongsToTheNearestRegion) {
  TestLabel label;
  RECT r{};
  struct Case {
    const char* what;
    int32_t count;
    // An empty or off-screen rectangle is taken as null. When the first of two is empty the search
    // finds nothing, even for a point inside the good second one.
    std::vector<RECT> regions;
    POINT p;
    bool found;
    RECT expected;
  } cases[] = {
      {"one region takes every point", 1, {kUpper}, {300, 370}, true, kUpper},
      {"nearer the upper", 2, {kUpper, kLower}, {300, 190}, true, kUpper},
      {"nearer the lower", 2, {kUpper, kLower}, {300, 230}, true, kLower},
      // The centres lie at rows 120 and 300: row 210 is half-way and goes to the later one.
      {"half-way goes to the later", 2, {kUpper, kLower}, {260, 210}, true, kLower},
      {"no regions: not confined", 0, {}, {300, 100}, false, {}},
      {"empty regions count as null", 2, {RECT{5, 5, 5, 50}, kLower}, {300, 300}, false, {}},
      {"regions off the screen count as null", 1, {RECT{600, 10, 700, 100}}, {650, 50}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLabelRegions(c.count, c.regions.data());
    // With -1 the nearest region is looked for. Row 190 is 70 rows from the upper centre and 110
    // from the lower, so the upper wins; row 230 is 110 and 70 away, so the lower does. Only top
    // and bottom are compared below, as both regions have the same sides.
    EXPECT_EQ(label.FindRegion(c.p.x, c.p.y, -1, &r), c.found);
    if (c.found) {
      EXPECT_EQ(r.top, c.expected.top);
      EXPECT_EQ(r.bottom, c.expected.bottom);
    }
  }
  // An unconfined label has no region; 0 and 1 name a region whatever it holds.
  const RECT one[] = {kUpper};
  SetLabelRegions(1, one);
  // Region 1 can be named although just one is set: the call succeeds and gives a null rectangle.
  // A caller therefore has to test the rectangle as well as the result.
  EXPECT_TRUE(label.FindRegion(0, 0, 1, &r));
  EXPECT_TRUE(IsNullRegion(r));
  EXPECT_FALSE(label.FindRegion(0, 0, 2, &r));
  // This outranks the region number: 0 names a good region here, and the call still fails.
  label.confined_ = 0;
  EXPECT_FALSE(label.FindRegion(100, 100, 0, &r));
}

TEST_F(Labels, ALabelIsKeptInsideItsRegionAndCutToItsWidth) {
  TestLabel label;
  ASSERT_TRUE(label.CreateLabelWindow());
  label.SetText("Some text");
  label.SizeToText(100, 100);
  const RECT start = Rect(label);
  // The size depends on the font, so it is measured from the window, and the later checks are
  // relative to it.
  const int32_t w = start.right - start.left, h = start.bottom - start.top;
  ASSERT_GT(w, 0);
  // Dragged partly past the right edge and above the top: pushed back.
  ui::SetWindowPos(label.Hwnd(), HWND(), kUpper.right - w / 2, kUpper.top - 5, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
  RECT r = Rect(label);
  // The move asked for half the width beyond the right edge and a top of 35. The label keeps its
  // size and is shifted until its right edge is at 510 and its top at 40.
  EXPECT_EQ(r.right, kUpper.right);
  EXPECT_EQ(r.top, kUpper.top);
  EXPECT_EQ(r.right - r.left, w);
  EXPECT_EQ(r.bottom - r.top, h);
  // Wider than the region: cut to it.
  ui::SetWindowPos(label.Hwnd(), HWND(), 0, 100, 700, h, SWP_NOZORDER);
  // The 700 pixels asked for do not fit in 500, so the label ends up from 10 to 510, the full
  // width of the region.
  r = Rect(label);
  EXPECT_EQ(r.left, kUpper.left);
  EXPECT_EQ(r.right, kUpper.right);
  label.DestroyLabelWindow();
}

TEST_F(Labels, MovesWithinTwoSecondsSaveOnceTwoSecondsAfterTheLast) {
  // The delays run on this clock, so the test sets the time itself and does not wait.
  plat::clock::VirtualClock clock;
  TestLabel label;
  ASSERT_TRUE(label.CreateLabelWindow());
  label.SizeToText(100, 100);
  // Creating and sizing the label may start a save of their own. Three seconds let it happen
  // before the counter is cleared.
  ui::testkit::AdvanceAndPump(clock, 3000);
  g_saves = 0;
  for (int32_t i = 0; i < 3; ++i) {
    ui::SetWindowPos(label.Hwnd(), HWND(), 120 + 10 * i, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ui::testkit::AdvanceAndPump(clock, 500);
  }
  EXPECT_EQ(g_saves, 0);
  // The moves come at 0, 500 and 1000 ms, and the loop ends at 1500. This step reaches 1900 ms
  // after the last move, still too early; the next 200 reach 2100, and the one save has happened.
  // Had the delay run from the first move, the save would already show here.
  ui::testkit::AdvanceAndPump(clock, 1400);
  EXPECT_EQ(g_saves, 0);
  ui::testkit::AdvanceAndPump(clock, 200);
  EXPECT_EQ(g_saves, 1);
  // A long quiet time brings no second save, so the delay runs out once and does not repeat.
  ui::testkit::AdvanceAndPump(clock, 5000);
  EXPECT_EQ(g_saves, 1);
  EXPECT_FALSE(label.records.empty());
  // During a recall the move is recorded but not saved.
  AdjustRecallDepth(1);
  ui::SetWindowPos(label.Hwnd(), HWND(), 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The recall depth is lowered after the two seconds have passed, so the whole delay lies inside
  // the recall and a save would have been counted.
  ui::testkit::AdvanceAndPump(clock, 2500);
  AdjustRecallDepth(-1);
  EXPECT_EQ(g_saves, 1);
  label.DestroyLabelWindow();
}

TEST_F(Labels, EnterAndEscapeLeaveALabelAlone) {
  TestLabel label;
  ASSERT_TRUE(label.CreateLabelWindow());
  // These are the key codes of Enter and Escape, which by default end a dialog. A label has to
  // stay open on both.
  for (WPARAM key : {WPARAM{0x0D}, WPARAM{0x1B}}) {
    ui::SendMessage(label.Hwnd(), WM_KEYDOWN, key, 0);
    PumpUntilIdle();
    EXPECT_TRUE(ui::IsWindow(label.Hwnd()));
  }
  label.DestroyLabelWindow();
}

TEST_F(Labels, AnEmptyTextSizesTheLabelToNothing) {
  TestLabel label;
  label.blankAllowed = 1;
  ASSERT_TRUE(label.CreateLabelWindow());
  label.SetText("");
  label.SizeToText(100, 100);
  RECT r = Rect(label);
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_EQ(r.bottom - r.top, 0);
  // A kind that refuses blank text shows "?".
  label.blankAllowed = 0;
  label.SizeToText(100, 100);
  // The question mark becomes the label's own text and is not just drawn. SizeToText puts it
  // there, since the text was not set again after the change of kind.
  EXPECT_EQ(label.Text(), "?");
  r = Rect(label);
  EXPECT_GT(r.right - r.left, 0);
  label.DestroyLabelWindow();
}

// ---- annotations

CTextLabel* Add() {
  // The null text asks for the default one, which carries the slot number plus one. Repeated calls
  // with the same position do not cover each other exactly, as the offset test shows.
  return CreateAnnotation(0, 0, nullptr, kKeepColour, kKeepColour, kKeepOutline, kKeepFont, 0, 0);
}

TEST_F(Labels, AFreedSlotIsTakenFirstAndNamesTheNewAnnotation) {
  CTextLabel* a[3];
  // The loop variable is a reference, so the assertion both fills the array and checks each
  // pointer.
  for (CTextLabel*& p : a) ASSERT_NE(p = Add(), nullptr);
  EXPECT_EQ(a[2]->slot_, 2);
  DeleteAnnotation(a[1]);
  CTextLabel* again = Add();
  ASSERT_NE(again, nullptr);
  // Slots count from 0 and the lowest free one is taken, here 1 rather than 3. The default text
  // counts from 1, hence "Annotation 2".
  EXPECT_EQ(again->slot_, 1);
  EXPECT_EQ(again->Text(), "Annotation 2 (right-click for options)");
}

TEST_F(Labels, TheSecondOfTwoAddsLiesTenRightAndTwentyDown) {
  CTextLabel* first = Add();
  CTextLabel* second = Add();
  ASSERT_TRUE(first && second);
  const RECT a = first->WindowRect(), b = second->WindowRect();
  EXPECT_EQ(b.left - a.left, 10);
  EXPECT_EQ(b.top - a.top, 20);
  // Near the region's bottom the walk turns back up and left.
  CTextLabel* low = CreateAnnotation(300, kUpper.bottom - 25, "Low", kKeepColour, kKeepColour,
                                     kKeepOutline, kKeepFont, 0, 0);
  ASSERT_NE(low, nullptr);
  const RECT l = low->WindowRect();
  ui::SetWindowPos(low->Hwnd(), HWND(), l.left, l.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  CTextLabel* copy = CreateAnnotation(l.left, l.top, "Low", kKeepColour, kKeepColour, kKeepOutline,
                                      kKeepFont, 0, 0);
  ASSERT_NE(copy, nullptr);
  // The exact place depends on the height of the text, so the check is just that the copy does not
  // pass the bottom of the region.
  EXPECT_LE(copy->WindowRect().bottom, kUpper.bottom);
}

TEST_F(Labels, AThirteenthAnnotationIsRefused) {
  for (int32_t i = 0; i < kMaxAnnotations; ++i) ASSERT_NE(Add(), nullptr) << i;
  // A refusal gives null and one message box, so callers have to expect null from creation.
  EXPECT_EQ(Add(), nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0],
            "Sorry, you are already using the maximum\nof 12 annotations.\n\nPlease delete or "
            "reuse an existing annotation.");
  // A hidden annotation still counts towards the twelve. It changes just the message, which now
  // tells the user about annotations that cannot be seen.
  ui::ShowWindow(Annotations()[3]->Hwnd(), SW_HIDE);
  EXPECT_EQ(Add(), nullptr);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_NE(boxes_[1].find("lower\n grid which are not currently visible"), std::string::npos);
  EXPECT_EQ(Annotations().size(), 12u);
}

TEST_F(Labels, BackgroundsAndColoursOfAnAnnotation) {
  CTextLabel* a = Add();
  ASSERT_NE(a, nullptr);
  a->OnCommand(32539);  // channel 1's colour: the text
  EXPECT_EQ(a->textColour_, 21);
  // Set beforehand so that the test can see the inverted style clear the outline.
  a->outline_ = 1;
  a->OnCommand(kAnnotationInverted);
  // Inverting moves the text's colour, 21, to the background and gives the text colour 32. A
  // second time must not move 32 to the background, which the next command checks.
  EXPECT_EQ(a->textColour_, 32);
  EXPECT_EQ(a->background_, 21);
  EXPECT_EQ(a->outline_, 0);
  a->OnCommand(kAnnotationInverted);  // twice: the same
  EXPECT_EQ(a->textColour_, 32);
  EXPECT_EQ(a->background_, 21);
  a->OnCommand(32540);  // on an inverted annotation the colour is the background's
  EXPECT_EQ(a->textColour_, 32);
  EXPECT_EQ(a->background_, 22);
  // A style command also changes the defaults, which are kept apart from the annotation it was
  // given to.
  EXPECT_EQ(AnnotationDefaults().textColour, 32);
  EXPECT_EQ(AnnotationDefaults().background, 22);
  a->OnCommand(kAnnotationOpaque);
  // Leaving the inverted style turns the colours round again: the background's 22 goes back to the
  // text, and 32 becomes the background.
  EXPECT_EQ(a->textColour_, 22);
  EXPECT_EQ(a->background_, 32);
  // Each style change writes the record.
  const sLabelStateRecord r = ReadLabelRecord(a->slot_);
  EXPECT_EQ(r.inUse, 1);
  EXPECT_EQ(r.textColour, 22);
  EXPECT_EQ(r.background, 32);
}

TEST_F(Labels, ACopyLandsSixPixelsAwayInTheLowestFreeSlot) {
  CTextLabel* a = Add();
  CTextLabel* b = Add();
  ASSERT_TRUE(a && b);
  // Gives the source the small font, so that the copy can show that it takes over the style.
  a->OnCommand(kAnnotationSmall);
  const std::string text = a->Text();
  // Frees slot 1, which the copy then has to take.
  DeleteAnnotation(b);
  ASSERT_TRUE(a->OnCommand(kAnnotationCopy));
  ASSERT_EQ(Annotations().size(), 2u);
  CTextLabel* copy = Annotations().back();
  EXPECT_EQ(copy->slot_, 1);
  // The copy keeps its source's text and does not get the default text for its own slot.
  EXPECT_EQ(copy->Text(), text);
  EXPECT_EQ(copy->font_, 1);
  EXPECT_EQ(copy->WindowRect().left, a->WindowRect().left + 6);
  EXPECT_EQ(copy->WindowRect().top, a->WindowRect().top + 6);
}

TEST_F(Labels, FromTwoGridsToOneAnAnnotationKeepsItsRelativePlace) {
  CTextLabel* a = CreateAnnotation(100, 300, "Lower", kKeepColour, kKeepColour, kKeepOutline,
                                   kKeepFont, 1, 1);
  ASSERT_NE(a, nullptr);
  const RECT before = a->WindowRect();
  // This region covers both grids and the gap: 340 rows against 160. A centre half-way down the
  // lower grid, at row 300, belongs half-way down the new one, at row 40 + 170 = 210.
  const RECT whole{10, 40, 510, 380};
  SetLabelRegions(1, &whole);
  const RECT after = a->WindowRect();
  EXPECT_EQ(a->currentRegion_, 0);
  // The centre keeps its place relative to the region (a region twice as high plus the gap).
  const double relative = ((before.top + before.bottom) / 2 - kLower.top) /
                          static_cast<double>(kLower.bottom - kLower.top);
  const double now = ((after.top + after.bottom) / 2 - whole.top) /
                     static_cast<double>(whole.bottom - whole.top);
  // The centres are whole rows, so the two ratios differ a little. 0.02 of the new height allows
  // nearly 7 rows.
  EXPECT_NEAR(now, relative, 0.02);
}

TEST_F(Labels, DeletingAllAsksOnlyWhenThereAreAnnotations) {
  DeleteAllAnnotations(true);
  EXPECT_TRUE(boxes_.empty());
  ASSERT_NE(Add(), nullptr);
  answer_ = IDCANCEL;
  DeleteAllAnnotations(true);
  // The question was put once and the annotation survived the cancel. The call before it, with
  // nothing to delete, asked nothing.
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(Annotations().size(), 1u);
  answer_ = IDOK;
  DeleteAllAnnotations(true);
  EXPECT_TRUE(Annotations().empty());
  // Deleting also clears the in-use mark in the record; otherwise the next re-making from the
  // records would bring the annotation back.
  EXPECT_EQ(ReadLabelRecord(0).inUse, 0);
}

TEST_F(Labels, AnnotationsAreMadeAgainFromTheRecordsAndBadRecordsAreSkipped) {
  CTextLabel* a = CreateAnnotation(120, 100, "Kept", 22, 32, 1, 1, 0, 0);
  ASSERT_NE(a, nullptr);
  // Copied by value, because the re-making replaces the annotations and the old pointer must not
  // be used after it.
  const RECT at = a->WindowRect();
  // Both bad records are copies of the good one with a single field changed, so the font or the
  // position alone is the reason for skipping them.
  sLabelStateRecord bad = ReadLabelRecord(0);
  bad.font = 9;
  WriteLabelRecord(5, bad);
  sLabelStateRecord off = ReadLabelRecord(0);
  off.x = 5000;
  WriteLabelRecord(6, off);
  // The result counts the annotations made. The list then holds one, so the annotation from before
  // is replaced and not doubled.
  EXPECT_EQ(RecreateAnnotationsFromSetup(), 1);
  ASSERT_EQ(Annotations().size(), 1u);
  CTextLabel* back = Annotations()[0];
  EXPECT_EQ(back->Text(), "Kept");
  EXPECT_EQ(back->textColour_, 22);
  EXPECT_EQ(back->outline_, 1);
  EXPECT_EQ(back->font_, 1);
  EXPECT_EQ(back->WindowRect().left, at.left);
  EXPECT_EQ(back->WindowRect().top, at.top);
}


// While Web Control users are served the web pages cannot show through a label: a transparent
// annotation is painted opaque, and stays so.
TEST_F(Labels, WithWebControlUsersATransparentAnnotationPaintsOpaque) {
  // The number of web users is a setting, so this test needs the database and a preference group,
  // which the fixture does not provide.
  settings_test::StartDatabase();
  dialog_test::TestGroup web(kPreferenceGroup);
  sControl* users = web.AddChoice(kWebUsersId, {0, 1, 2});
  web.Install();
  struct Case {
    int32_t users;
    int32_t background;
  };
  // The last case goes back to no users with a new annotation, which has to stay transparent
  // whatever the case before it did.
  for (const Case c : {Case{0, kLabelTransparentBackground}, Case{2, kLabelOpaqueBackground},
                       Case{0, kLabelTransparentBackground}}) {
    CTextLabel* a = Add();
    ASSERT_NE(a, nullptr);
    a->background_ = kLabelTransparentBackground;
    *users->value->oneofn.current = c.users;
    ui::InvalidateRect(a->Hwnd(), nullptr, TRUE);
    // UpdateWindow paints at once instead of leaving it to the message queue. The painting is what
    // changes the background, so it has to be finished before the check.
    ui::UpdateWindow(a->Hwnd());
    EXPECT_EQ(a->background_, c.background) << c.users;
    DeleteAnnotation(a);
  }
}

// The jitter analysis's status shows on the status label, outlined in the small font, at the
// place its record keeps; no text hides it.
TEST_F(Labels, TheJitterStatusShowsOnTheStatusLabelAtItsPlace) {
  CreateStatusLabel();
  // The record is read, changed and written back, so that its other fields stay. This comes before
  // the status is shown, since the label takes its place from the record.
  sLabelStateRecord r = ReadLabelRecord(kStatusLabelStateRecord);
  r.inUse = 1;
  r.x = 100;
  r.y = 250;
  WriteLabelRecord(kStatusLabelStateRecord, r);
  CStatusLabel& l = StatusLabel();
  ShowJitterStatus("Jitter Analysis: TIE");
  EXPECT_EQ(l.Text(), "Jitter Analysis: TIE");
  EXPECT_TRUE(ui::IsWindowVisible(l.Hwnd()));
  EXPECT_EQ(l.outline_, 1);
  EXPECT_EQ(l.font_, kLabelFontSmall);
  EXPECT_EQ(Rect(l).left, 100);
  // Row 250 lies inside the lower region, 220 to 380, so confinement has no reason to move the
  // label.
  EXPECT_EQ(Rect(l).top, 250);
  ShowJitterStatus(nullptr);
  EXPECT_FALSE(ui::IsWindowVisible(l.Hwnd()));
  // Hiding leaves the last text in the label, so visibility, not the text, tells whether a status
  // is shown.
  EXPECT_EQ(l.Text(), "Jitter Analysis: TIE");
  // Closed here because the fixture's TearDown deals with annotations and does not name the status
  // label.
  CloseStatusLabel();
}

}  // namespace
