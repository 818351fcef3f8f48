// Annotations: up to twelve free texts the user places over the waveform grids, each a label
// (CTextLabel) with its own text, colour, background, outline and font, and a record of the
// setup in the slot it holds, so that annotations travel with saved setups. They are added from
// the display's context menu, from the "Display Annotations" dialog (643) or from an
// annotation's own menu, dragged within the grids, edited, copied and deleted; when the grids
// change they move with them. DestroyAllLabels ends every label kind at shutdown.
#pragma once
#include <cstdint>
#include <vector>

#include "gui/labels.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kAnnotationDialogId = 643;
constexpr int32_t kAnnotationMenu = 642;
constexpr int32_t kMaxAnnotations = 12;
// The "keep the default" arguments of CreateAnnotation.
constexpr int32_t kKeepColour = -1;
constexpr int32_t kKeepOutline = 2;
constexpr int32_t kKeepFont = 4;
// The annotation menu's commands.
constexpr UINT kAnnotationAdd = 32526;
constexpr UINT kAnnotationDelete = 32528;
constexpr UINT kAnnotationDeleteAll = 32529;
constexpr UINT kAnnotationOpaque = 32547;
constexpr UINT kAnnotationInverted = 32548;
constexpr UINT kAnnotationTransparent = 32549;
constexpr UINT kAnnotationOutline = 32550;
constexpr UINT kAnnotationSmall = 32551;
constexpr UINT kAnnotationLarge = 32552;
constexpr UINT kAnnotationCopy = 32608;
// The display's context-menu command that adds one.
constexpr UINT kAddAnnotationCommand = 32530;

// One entry of the colour items: command and palette index.
struct sAnnotationColour {
  UINT command;
  int32_t colour;
};
// The colour of a colour command; -1 for any other command.
int32_t AnnotationColourOf(UINT command);

class CTextLabel : public CLabel {
 public:
  CTextLabel();
  int32_t GetMaxTextLength() const override { return 100; }
  int32_t IsMultiLineText() const override { return 1; }
  int32_t IsBlankTextAllowed() const override { return 0; }
  int32_t SetDefaultText() override;
  void ShowBlankTextMessage() override;
  const char* GetPromptFormat() const override { return "Enter Annotation Text (%d characters max)"; }
  void RecordState(bool inUse) override;
  bool OnLabelMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  bool FollowsMoves() const override { return true; }

  // The menu commands (true when the command was one of the annotation's).
  bool OnCommand(UINT command);
  bool IsInverted() const {
    return background_ != kLabelOpaqueBackground && background_ != kLabelTransparentBackground;
  }
  // The end of a drag: the first region holding the window's centre becomes home and current.
  void OnDropped();

  int32_t slot_ = 0;
  int32_t homeRegion_ = 0;
  int32_t currentRegion_ = 0;

 private:
  void StyleChanged();
};

// Makes an annotation: text null for the default text; colour -1, outline 2 and font 4 take the
// new-annotation defaults; (0, 0) places it automatically. Null when refused (twelve exist).
CTextLabel* CreateAnnotation(int32_t x, int32_t y, const char* text, int32_t textColour,
                             int32_t background, int32_t outline, int32_t font,
                             int32_t currentRegion, int32_t homeRegion);
// Deletes one annotation (its window, record and object).
void DeleteAnnotation(CTextLabel* label);
// Deletes every annotation, asking first when `ask` and there are any.
void DeleteAllAnnotations(bool ask);
// Re-places the annotations after the regions changed.
void RelayoutAnnotations();
void RedrawAnnotations();
// The annotations in creation order.
const std::vector<CTextLabel*>& Annotations();
// The new-annotation defaults: text colour, background, outline, font.
struct sAnnotationDefaults {
  int32_t textColour, background, outline, font;
};
sAnnotationDefaults AnnotationDefaults();
// After a recall: every annotation deleted, then one made for each sound record in use of the
// setup's label block, in slot order (a bad record is skipped and logged). The number made.
int32_t RecreateAnnotationsFromSetup();
// The shutdown of every label kind: signal labels, annotations, the status label.
void DestroyAllLabels();

// "Display Annotations" (643): adds an annotation or deletes them all.
class CLabelDlg : public CScopeDlg {
 public:
  static constexpr int32_t kAddId = 56766;
  static constexpr int32_t kDeleteAllId = 56767;
  CLabelDlg();
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

 private:
  CScopeButton add_;
  CScopeButton deleteAll_;
};
