// The "Adjusting" dialog (dialog 388): a small floating box that shows one setting while the
// knob, the wheel or its own arrows change it: the setting's name above one value field bound to
// the setting's record. Whoever opens it chooses the field's look (kinds 0-5, 260 and 261), its
// colours and the title; outside the graphical interface it is compact (no caption, no arrows).
// Also its close through the dialog manager, its inactivity time-out and its row table.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "platform/ui/windef.h"

struct sControl;

constexpr int32_t kAdjustDialogId = 388;
constexpr int32_t kAdjustDialogEndCode = 2;
constexpr int32_t kAutoCloseTimerMode = 2;

// Closes dialog 388 with end code 2 through the dialog manager; 1 when it was open, else 0.
int32_t CloseAdjustDialog();
// The program's loop hands it the key messages no dialog took: Escape pressed while the box is
// open and the keyboard is elsewhere (on the screen the user just dragged on) closes the box as
// its own Escape would. True when the message was used.
bool EscapeClosesAdjustDialog(const MSG& msg);
// When dialog 388 is registered, restarts its inactivity time-out with these seconds and end
// code 2 (CDlgInterface::SetAutoClose); nothing otherwise.
void RestartAdjustDialogTimer(int32_t seconds);

// The row table of the "Adjusting" dialog: eight row records and the eight pointers to them
// through which the dialog walks its rows.
struct sAdjustRow {
  int32_t group = 0;
  int32_t id = 0;
  HWND label;
  HWND value;
};
constexpr int32_t kAdjustRowCount = 8;
struct sAdjustDlgRows {
  sAdjustRow rows[kAdjustRowCount];
  sAdjustRow* table[kAdjustRowCount] = {};
};
// Entry i of the table points to row i (nothing for null).
void BindAdjustRows(sAdjustDlgRows* dialog);

// The look of the value field: its kind and its two arrow images (0: the kind's own).
struct sAdjustStyle {
  int32_t kind = 4;
  int32_t image1 = 0;
  int32_t image2 = 0;
};
// Text and background palette indexes (-1: the field's own).
struct sAdjustColours {
  int32_t text = -1;
  int32_t back = -1;
};

class CAdjustDlg : public CScopeDlg {
 public:
  static constexpr int32_t kTitleId = 25463;
  static constexpr int32_t kFirstFieldId = 56768;
  static constexpr int32_t kFieldCount = 8;
  static constexpr int32_t kDefaultKind = 4;
  // The kinds with a middle button and their fields.
  static constexpr int32_t kMiddleVertical = 260;
  static constexpr int32_t kMiddleHorizontal = 261;
  // Change bits of SetAdjustTarget.
  static constexpr uint32_t kRebind = 1, kStyle = 2, kImages = 4, kColours = 8, kTitle = 0x10,
                            kCompact = 0x20, kAll = 0x3F;
  // The title holds this many characters.
  static constexpr size_t kTitleMax = 79;
  static constexpr int32_t kDefaultX = 420, kDefaultY = 90;

  CAdjustDlg();

  // Stores what changed (a style or colours of null: the defaults; a title of null: empty) and
  // shows it when the window exists; answers the change bits.
  uint32_t SetAdjustTarget(sControl* record, const sAdjustStyle* style,
                           const sAdjustColours* colours, const char* title, bool compact);
  void UpdateAdjust(uint32_t bits);

  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl*) override {}

  // The field index of a kind; -1 for a kind that is none of 0-5, 260, 261.
  static int32_t FieldIndexOf(int32_t kind);
  CScopeContinuous& Field(int32_t index) { return fields_[static_cast<size_t>(index)]; }
  CScopeContinuous* Current() const { return current_; }
  CScopeTitle& Title() { return title_; }
  sControl* Target() const { return target_; }
  const std::string& StoredTitle() const { return titleText_; }
  bool Compact() const { return compact_; }
  RECT BaseRect() const { return base_; }

 private:
  void ApplyImages();
  void ApplyColours();
  void Layout();

  std::array<CScopeContinuous, kFieldCount> fields_;
  CScopeTitle title_;
  CScopeTitle spareTitle_;
  sControl* target_ = nullptr;
  sAdjustStyle style_;
  sAdjustColours colours_;
  std::string titleText_;
  bool compact_ = false;
  CScopeContinuous* current_;
  RECT base_{};
};

// Opens the dialog (when registered) on the record, modeless with this time-out (-1: the user's),
// compact outside the graphical interface; the "Undo/Redo" box closes first.
void OpenAdjustDlg(sControl* record, int32_t position, const sAdjustStyle* style,
                   const sAdjustColours* colours, const char* title);
// Closes the dialog when it is open on the record (null: on any record); 1 when it closed.
int32_t CloseAttachedAdjustDlg(sControl* record);
