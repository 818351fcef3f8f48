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
#include "platform/ui/controls.h"

struct sOneOfNEntry;

// A caption. One made to follow its setting binds by its item id and shows the record's value: a
// multiple-choice record the name of its entry (first letter upper-cased), a text record its
// text; other captions do not bind.
class CScopeTitle : public CScopeCtrl {
 public:
  explicit CScopeTitle(int32_t follows = 0) : follows_(follows != 0) {}
  void UpdateFromRecord() override;

 protected:
  bool BindsByItemId() const override { return follows_; }

 private:
  bool follows_;
};

// A group box. Group boxes never bind.
class CScopeGroupTitle : public CScopeCtrl {};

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

// A group of radio buttons over a multiple-choice record: the group's first item carries the
// binding id, the buttons that follow it in the dialog (up to the next group start) are its
// other choices, button k showing entry k of the record.
class CScopeRadio : public CScopeCtrl {
 public:
  bool OwnsItem(int32_t item) const override;
  // The items of the group's buttons, in order.
  std::vector<int32_t> ButtonIds() const;
  // The index of the ticked button, -1 for none.
  int32_t Selected() const;
  void UpdateFromRecord() override;
  void OnCommand(CDlgInterface* dialog, int32_t item, uint16_t code) override;

 protected:
  bool BindsByItemId() const override { return true; }
  void OnAttached() override;
  std::vector<HWND> Windows() const override { return buttons_; }

 private:
  std::vector<HWND> buttons_;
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
