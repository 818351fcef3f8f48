// The kinds of custom control the dialogs are built of. Check boxes, radio groups, push buttons
// and combo boxes bind to the record their item id names; a change the user makes is written to
// the record through the screen's setter (the settings model validates and notifies), and the
// control shows the record's value again afterwards.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/ctrl_hook.h"
#include "gui/scope_bitmap.h"
#include "gui/scope_ctrl.h"
#include "gui/scope_hooked_ctrl.h"
#include "platform/ui/controls.h"

struct sOneOfNEntry;

// A caption. One made to follow its setting binds by its item id and shows the record's value: a
// multiple-choice record the name of its entry (first letter upper-cased), a text record its
// text, any other kind nothing; bound outside the binding range it stops following and keeps its
// caption.
class CScopeTitle : public CScopeHookedCtrl {
 public:
  // FitToText measures in this scope font and adds this margin.
  static constexpr int32_t kFitFont = 1;
  static constexpr int32_t kFitMargin = 3;

  explicit CScopeTitle(int32_t follows = 0);
  void Subclass(HWND parent, int32_t id) override;
  void UpdateFromRecord() override;
  // The control's width becomes its text's width plus the margin (height kept); repaints.
  void FitToText();
  bool Follows() const { return follows_; }

 protected:
  bool BindsByItemId() const override { return follows_; }

 private:
  bool follows_;
};

// A group box, in its dialog's colours; it can show a picture in place of its title. Group
// boxes never bind.
class CScopeGroupTitle : public CScopeHookedCtrl {
 public:
  // Where the picture sits on the frame's top line.
  static constexpr int32_t kImageLeft = 2;

  CScopeGroupTitle();
  ~CScopeGroupTitle() override;
  // A nonzero bitmap resource becomes the title (its caption cleared, the background back to
  // the default); 0 removes it. The same id again does nothing. False when the picture does not
  // load (the title then has none).
  bool SetImage(uint32_t imageId);
  uint32_t ImageId() const { return imageId_; }
  // The size of the picture the frame line last showed (what the next erase clears).
  SIZE ShownImageSize() const { return shown_; }
  // The erase step: after the default erasing, the strip the previous picture took on the top
  // line is painted over in the control's background (highlight pattern, colour 32 or the brush
  // colour); the shown size becomes the current picture's.
  void EraseBackground(HDC dc);

  void Subclass(HWND parent, int32_t id) override;
  void Redraw() override;

 protected:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  uint32_t imageId_ = 0;
  std::unique_ptr<CScopeBitmap> image_;
  SIZE shown_{};
};
// A check box over a two-choice record: its first allowed choice (or first entry) means
// unticked, its second ticked. The box is disabled while the record allows only one value, and
// greyed while the value is even when grey-on-even is set; an entry's colours and picture
// become the box's. A click selects choice 1 or 0 (an unbound box only flips).
class CScopeCheck : public CScopeCtrl {
 public:
  CScopeCheck();
  ~CScopeCheck() override;
  bool IsChecked() const;
  // A nonzero bitmap resource becomes the box's picture in place of its caption; 0 removes it.
  bool SetImage(uint32_t imageId);
  uint32_t ImageId() const { return imageId_; }
  // Grey the box while the record's value is even; the previous flag.
  int32_t SetGreyOnEven(int32_t flag);
  void Subclass(HWND parent, int32_t id) override;
  void UpdateFromRecord() override;
  void Redraw() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;

 protected:
  bool BindsByItemId() const override { return true; }

 private:
  int32_t greyOnEven_ = 0;
  uint32_t imageId_ = 0;
  std::unique_ptr<CScopeBitmap> image_;
};

// A group of radio buttons over a multiple-choice record: the group's first button (the leader,
// the dialog's member object) carries the binding id; it makes one member for every further
// button of its dialog group. Without an allowed set button k shows entry k; with one whose
// record keeps disallowed choices listed (flag 0x2) the disallowed buttons are greyed; with one
// that does not, the buttons show the allowed entries in order and the rest are hidden. Each
// button takes its entry's colours and picture (and, with captions on, its name). Only a click
// that follows a mouse press on a button that is not checked selects its choice. Buttons past the
// entries (modes 1 and 2) are hidden; a leader whose id names no record is disabled and
// unchecked.
class CScopeRadio : public CScopeHookedCtrl {
 public:

  explicit CScopeRadio(int32_t captions = 0);
  ~CScopeRadio() override;

  int32_t GetMemberCount() const { return static_cast<int32_t>(members_.size()); }
  CScopeRadio* GetMember(int32_t i) const { return members_[static_cast<size_t>(i)].get(); }
  // Whether the window is the leader's or one of its members'.
  bool IsInGroup(HWND window) const;
  // Button `target` (0 the leader, k member min(k, N)) shows bitmap `id` without caption; 0
  // removes the picture. 0 when unchanged, removed or not loaded.
  int32_t SetButtonBitmap(int32_t target, uint32_t id);
  // The same for buttons 0..count-1 (unchanged ids skipped); the AND of the results.
  int32_t SetButtonBitmaps(const uint32_t* ids, int32_t count);
  uint32_t BitmapId() const { return bitmapId_; }
  int32_t GroupIndex() const { return index_; }

  bool OwnsItem(int32_t item) const override;
  // The items of the group's buttons, in order.
  std::vector<int32_t> ButtonIds() const;
  // The index of the ticked button, -1 for none.
  int32_t Selected() const;

  void Subclass(HWND parent, int32_t id) override;
  void Unsubclass() override;
  void Show(int32_t state) override;
  void UpdateFromRecord() override;
  void Redraw() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;
  // The highlight look behind the button also while its dialog is translucent or transparent.
  HBRUSH ApplyColors(HDC dc) override;
  int32_t SetTextColor(int32_t index) override;
  int32_t SetBkColor(int32_t index, bool alsoBrush = false) override;
  int32_t SetBrushColor(int32_t index) override;
  int32_t SetHighlight(int32_t state) override;
  int32_t EnableHighlight(int32_t flag) override;
  void InitHomeRect() override;
  void SetHelpIdAt(int32_t id, int32_t mode, int32_t member) override;
  void SetHelpId(int32_t id, int32_t mode) override { SetHelpIdAt(id, mode, kAllMembers); }
  RECT GetRect(int32_t member = kAllMembers) const override;
  void MoveTo(int32_t x, int32_t y, int32_t member = kAllMembers) override;
  void MoveBy(int32_t dx, int32_t dy, int32_t member = kAllMembers) override;
  void Resize(int32_t width, int32_t height, int32_t member = kAllMembers) override;
  void Grow(int32_t dx, int32_t dy, int32_t member = kAllMembers) override;
  void MoveHome(int32_t member = kAllMembers) override;
  void MoveHomePos(int32_t member = kAllMembers) override;
  void SetHomeRect(const RECT& home) override;

 protected:
  bool BindsByItemId() const override { return index_ == 0; }
  std::vector<HWND> Windows() const override;
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  // Button j of the group: 0 the leader, k member k.
  CScopeRadio* Button(int32_t j) const;
  int32_t ButtonCount() const { return 1 + GetMemberCount(); }
  void AttachButton(HWND parent, int32_t id);
  void ApplyEntry(const sOneOfNEntry& entry);
  void SetCheck(bool checked);
  void Click(CDlgInterface* dialog);

  int32_t captions_;
  int32_t allowedCount_ = 0;
  int32_t pressed_ = 0;
  int32_t reshow_ = 1;
  int32_t index_ = 0;
  CScopeRadio* leader_ = nullptr;
  std::vector<std::unique_ptr<CScopeRadio>> members_;
  std::unique_ptr<CScopeBitmap> bitmap_;
  uint32_t bitmapId_ = 0;
};

// A push button. A bound button presses its momentary record, opens a dialog (pressing its
// record before or after), repeats while held, selects a fixed choice of a multiple-choice
// record (a button given a value), pops up a menu of that record's choices (a button without
// one), or acts as one of an exclusive group; every
// press reaches the dialog's button handler (CDlgInterface::OnStdButton). An owner-drawn button
// draws its face: a 3-D frame raised or sunken, its picture or caption shifted while pressed,
// or a pair of pictures.
class CScopeButton : public CScopeCtrl {
 public:
  // An image id for a multiple-choice value (display mode 2).
  using ImageMapper = uint32_t (*)(int32_t argument, int32_t value);
  // Display modes.
  static constexpr int32_t kCaptionFixed = 0;
  static constexpr int32_t kCaptionFromRecord = 1;
  static constexpr int32_t kImageFromValue = 2;
  // The first command of the choice menu's items.
  static constexpr UINT kFirstChoiceCommand = 57000;
  // The auto-repeat's timer and period.
  static constexpr UINT_PTR kRepeatTimerId = 1;
  static constexpr UINT kRepeatMs = 200;

  explicit CScopeButton(int32_t displayMode = kCaptionFromRecord);
  ~CScopeButton() override;

  int32_t SetImage(uint32_t imageId, int32_t transparent = 0);
  int32_t SetDisabledImage(uint32_t imageId);
  void SetBitmaps(uint32_t normal, uint32_t alternate, int32_t transparent);
  // The previous dialog id.
  uint32_t SetDialogToOpen(uint32_t dialogId, int32_t openMode = 1, int32_t detached = 0,
                           int32_t applyFirst = 0);
  int32_t SetValue(int32_t value);
  int32_t Value() const { return value_; }
  void SetAutoRepeat(int32_t flag) { autoRepeat_ = flag; }
  int32_t SetStateColoring(int32_t flag);
  int32_t SetDisplayMode(int32_t mode, int32_t mapperArgument = 0, ImageMapper mapper = nullptr);
  // The previous check state (0 for a button that keeps none).
  int32_t SetCheck(int32_t state);
  int32_t GetCheck() const;
  // Joins the exclusive group of a null-ended list (this button among them).
  void AddToGroup(CScopeButton* const* list);
  // Makes the list one group, the first button checked.
  static void GroupButtons(CScopeButton* const* list);
  bool HasChoiceMenu() const { return menu_ != nullptr; }
  // Fills the choice menu from the record as a press shows it (for a look before tracking).
  void FillChoiceMenu();
  HMENU ChoiceMenu() const { return menu_; }
  // The value each menu item selects, in item order.
  const std::vector<int32_t>& MenuValues() const { return menuValues_; }
  // Whether the face shows pressed now.
  bool LooksPressed(UINT itemState) const;
  uint32_t ImageId() const { return imageId_; }
  uint32_t DisabledImageId() const { return disabledImageId_; }

  void Subclass(HWND parent, int32_t id) override;
  void Unsubclass() override;
  void UpdateFromRecord() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;
  // The owner-drawn face.
  void DrawItem(const DRAWITEMSTRUCT& item);
  // A button whose highlight is enabled but shows none blends into its dialog's background; a
  // transparent picture button with state colouring shows its highlight state.
  HBRUSH ApplyColors(HDC dc) override;

 protected:
  bool BindsByItemId() const override { return true; }

 private:
  void Press(CDlgInterface* dialog);
  void ShowChoiceMenu();
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  bool CursorInside() const;
  void StartRepeat();
  void StopRepeat();
  void DrawImage(gfx::Canvas& dc, uint32_t id, const RECT& r, int32_t shift);

  cCtrlHook hook_;
  int32_t displayMode_;
  uint32_t imageId_ = 0;
  uint32_t disabledImageId_ = 0;
  uint32_t dialogToOpen_ = 0;
  int32_t detached_ = 0;
  int32_t applyFirst_ = 0;
  int32_t openMode_ = 1;
  std::vector<CScopeButton*> group_;
  int32_t nativeCheck_ = 0;
  int32_t ownCheck_ = 0;
  int32_t drawnPressed_ = 0;
  int32_t releasedInside_ = 0;
  uint32_t normalBitmap_ = 0;
  uint32_t alternateBitmap_ = 0;
  int32_t transparent_ = 0;
  int32_t stateColoring_ = 0;
  int32_t value_ = -1;
  int32_t autoRepeat_ = 0;
  UINT_PTR repeatTimer_ = 0;
  int32_t pressed_ = 0;
  HMENU menu_ = nullptr;
  std::vector<int32_t> menuValues_;
  int32_t mapperArgument_ = 0;
  ImageMapper mapper_ = nullptr;
};

// The visible list area of an open drop-down list (GetDropDown).
struct sComboDropDown {
  int32_t dropped = 0;
  RECT list{};
  int32_t itemHeight = 0;
  int32_t topIndex = 0;
  int32_t itemCount = 0;
  int32_t moreItems = 0;
};
// The list area of a combo box laid out over `laidOut` (the control with its list, in the
// parent's coordinates): below the selection field, as many whole lines as fit with one line
// (two for lines under 32 pixels) left free, at most the lines there are.
sComboDropDown DescribeDropDown(HWND combo, const RECT& laidOut);

// A drop-down list of a multiple-choice record: one line per allowed choice (every entry but
// the one of value -1 when the record has no allowed set), each line the choice it shows in
// the choice's own colours, picture and name; a record whose value is -1 shows one line, the
// name of its -1 entry or "None". Choosing a line writes its choice.
class CScopeComboBox : public CScopeCtrl {
 public:
  explicit CScopeComboBox(int32_t firstWordOnly = 0, int32_t capitalise = 1);
  // The listed entries' values, in list order.
  std::vector<int32_t> ListedValues() const;
  // The value of the selected line (-1 with none selected).
  int32_t SelectedValue() const;
  int32_t GetSelectedValue() const { return SelectedValue(); }
  // Chooses the line of `value` as a user would (false when it is not listed).
  bool Choose(int32_t value);
  // Chooses line `line` as a user would (false when there is no such line).
  bool ChooseLine(int32_t line);
  // The entry line `line` shows (null for the "None" line or no such line).
  const sOneOfNEntry* EntryOfLine(int32_t line) const;
  // The text line `line` shows.
  std::string LineText(int32_t line) const { return LineName(EntryOfLine(line)); }
  // The width and height line `line` needs.
  SIZE MeasureLine(int32_t line) const;
  // The list's geometry while open.
  sComboDropDown GetDropDown() const;
  bool IsDropped() const { return dropped_ != 0; }

  void Subclass(HWND parent, int32_t id) override;
  void UpdateFromRecord() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;
  bool OnKnob(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) override;
  void DrawItem(const DRAWITEMSTRUCT& item);

 protected:
  bool BindsByItemId() const override { return true; }

 private:
  bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  std::string LineName(const sOneOfNEntry* entry) const;

  cCtrlHook hook_;
  int32_t firstWordOnly_;
  int32_t capitalise_;
  int32_t dropped_ = 0;
};
