// Labels: small pop-up windows of text floating over the waveform display (the signal labels,
// the annotations and the status label). CLabel owns what the three kinds share: the window of
// class "Label", the text with its colours, font and outline, sizing the window to its text,
// painting, dragging, keeping a label inside the label regions (the waveform grids on the
// screen), editing the text on the text keypad, keeping labels below the open dialogs, and saving
// the setup 2 s after the last move. Everything here runs on the GUI thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gui/scope_view.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

constexpr int32_t kLabelTemplateId = 641;
// The label's edit command (context menus and double-click).
constexpr UINT kLabelEditCommand = 32527;
// The end of a drag by the mouse (the window system's "exit size-move").
constexpr UINT kLabelDragEnded = 0x0232;
// The save timer of a moved label and its delay.
constexpr UINT_PTR kLabelSaveTimer = 1;
constexpr UINT kLabelSaveDelayMs = 2000;
// Where a label's text wraps without a region, and its margins.
constexpr int32_t kLabelTextLeft = 2;
constexpr int32_t kLabelTextTop = 1;
constexpr int32_t kLabelTextRight = 642;
constexpr int32_t kLabelTextBottom = 101;
constexpr int32_t kLabelExtraWidth = 5;
constexpr int32_t kLabelExtraHeight = 3;
// Fonts of a label.
constexpr int32_t kLabelFontSmall = 1;
constexpr int32_t kLabelFontLarge = 2;
// Backgrounds.
constexpr int32_t kLabelOpaqueBackground = 32;
constexpr int32_t kLabelTransparentBackground = 20;
constexpr int32_t kLabelRegionMax = 4;

class CLabel : public cWheelLabel {
 public:
  CLabel();
  ~CLabel() override;
  CLabel(const CLabel&) = delete;
  CLabel& operator=(const CLabel&) = delete;

  // ---- what each label kind says

  virtual int32_t OnLabelMouseWheel(uint32_t, int32_t, int32_t, int32_t) { return 0; }
  virtual int32_t GetMaxTextLength() const = 0;
  virtual int32_t IsMultiLineText() const = 0;
  virtual int32_t IsBlankTextAllowed() const = 0;
  // The text used when none is given: "?" when blank text is not allowed. Answers 1.
  virtual int32_t SetDefaultText();
  virtual void ShowBlankTextMessage();
  virtual const char* GetPromptFormat() const = 0;
  virtual void RecordState(bool inUse) = 0;
  // Messages the kind handles before the base (true: handled, *result answers).
  virtual bool OnLabelMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }
  // Annotations and the status label are kept inside their region and saved after moves.
  virtual bool FollowsMoves() const { return false; }
  // Whether the mouse drags the label (signal labels do not move by the mouse).
  virtual bool Draggable() const { return true; }

  // ---- the window

  // Makes the window (template 641, a pop-up without a parent); false when it cannot be made.
  bool CreateLabelWindow();
  void DestroyLabelWindow();
  HWND Hwnd() const { return hwnd_; }
  HWND LabelHwnd() const override { return hwnd_; }
  bool OnLabelWheel(uint32_t keyFlags, int32_t delta, int32_t x, int32_t y) override {
    return OnLabelMouseWheel(keyFlags, delta, x, y) != 0;
  }

  // The region for a point: `which` 0 or 1 that region whatever it holds, -1 the nearest; false
  // for an unconfined label or any other `which`.
  bool FindRegion(int32_t x, int32_t y, int32_t which, RECT* region) const;
  void SetText(const char* text);
  const std::string& Text() const { return text_; }
  // Sizes the window to its text at (x, y).
  void SizeToText(int32_t x, int32_t y);
  // Edits the text on the text keypad.
  void OnEditText();
  RECT WindowRect() const;

  int32_t textColour_ = 19;
  int32_t background_ = 0;
  int32_t outline_ = 0;
  int32_t font_ = kLabelFontLarge;
  int32_t editing_ = 0;
  int32_t confined_ = 1;
  int32_t saveTimer_ = 0;

  // The window procedure's work.
  LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  std::string text_ = "Label";
  // The base's handling of a message (the kinds call it for what they do not take).
  LRESULT BaseMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint();
  void OnWindowPosChanging(WINDOWPOS* pos);
  void OnWindowPosChanged(const WINDOWPOS* pos);
  void OnSaveTimer();
  // The text rectangle for a window whose corner is (x, y).
  RECT TextRect(int32_t x, int32_t y) const;

 private:
  void BeginDrag(POINT screen);
  HWND hwnd_{};
  bool dragging_ = false;
  POINT dragFrom_{};
};

// Registers the window class "Label" once.
void RegisterLabelClass();
// The label window goes directly below the most recent dialog (the top without one).
void RaiseBelowDialogs(const CLabel* label);
// Whether a point of the screen lies in the interface that lets labels be used with the mouse.
bool LabelsInGraphicalMode();

// ---- the label regions (one set for all labels)

// Takes `count` (0-4) rectangles; those that are empty, inverted or off the screen count as null.
// Outside a setup recall the annotations are re-placed, the regions copied into the setup and the
// setup saved.
void SetLabelRegions(int32_t count, const RECT* rectangles);
int32_t LabelRegionCount();
RECT CurrentLabelRegion(int32_t index);
RECT PreviousLabelRegion(int32_t index);
bool IsNullRegion(const RECT& r);
// Index of the region nearest a point by the walk of FindRegion, -1 when region 0 is null.
int32_t NearestLabelRegion(int32_t x, int32_t y);

// The pop-up menu a label tracks now (destroyed first by whoever destroys labels).
HMENU OpenLabelMenu();
void SetOpenLabelMenu(HMENU menu);
void DestroyOpenLabelMenu();
// Shows the first sub-menu of menu resource `resourceId` at a screen point for a label window;
// `prepare` may check, grey or remove items first.
void TrackLabelMenu(HWND label, int32_t resourceId, POINT screen, void (*prepare)(HMENU, void*),
                    void* context);
// A right click on a label at the client point in `lParam`: its menu, in the graphical interface.
void TrackLabelMenuAtClick(HWND label, LPARAM lParam, int32_t resourceId,
                           void (*prepare)(HMENU, void*), void* context);

// Saves the current setup after a label change, unless a setup recall (or the start-up, before
// the setup to start from is recalled) is in progress.
void SaveSetupAfterLabelChange();
// How the labels save the setup: the default saves the current setup (tests count the saves).
class cLabelNeighbours {
 public:
  virtual ~cLabelNeighbours() = default;
  virtual void SaveCurrentSetup();
};
cLabelNeighbours& LabelNeighbours();
void InstallLabelNeighbours(std::unique_ptr<cLabelNeighbours> impl);

// The message box of a label (owner the main view).
int32_t LabelMessageBox(const char* text, const char* caption, UINT type);
