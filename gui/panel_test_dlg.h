// The common part of the front-panel test dialogs (knob and key, LEDs): a picture per key, knob
// or LED with its label above it, the family's registration of the pictures it tests by their
// test codes (the others hide), and the test's bracket: while the dialog is open the self-test
// manager runs and the panel's keys reach it; any end leaves the front-panel test.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "calibration/selftest/panel_test_dialogs.h"
#include "gui/scope_dlg.h"
#include "gui/scope_picture.h"

class CPanelTestDlg : public CScopeDlg {
 public:
  // A label's id: its picture's id plus this.
  static constexpr int32_t kLabelIdOffset = 4000;
  // A picture of the panel, its label printed above it; place and size in dialog units.
  struct sPanelPicture {
    int32_t id;
    const char* label;
    int16_t x, y, cx, cy;
  };

  CPanelTestDlg(int32_t id, std::span<const sPanelPicture> panel, int32_t codes, HWND parent);
  int32_t End(int32_t code) override;

  // What the open dialog shows (0 or false while it is closed).
  int32_t PictureBitmap(int32_t controlId) const;
  bool ItemShown(int32_t id) const;

 protected:
  struct sSlot {
    CScopePicture* picture = nullptr;
    int32_t kind = 0;
  };
  // The labels and pictures of the panel, for the template.
  void AddPanelItems(ui::DialogTemplate& t) const;
  // The pictures' rows of the control table, before the dialog's own (`more`, without the end).
  void SetPanelControlTable(std::vector<sDlgCtrlEntry> more);
  // Base initialisation, the manager running, the pictures blank and the keys on.
  void BeginTest();
  // The family's entries in place of the last ones, each picture at its rest bitmap; the
  // pictures not registered hide with their labels. The number of entries taken.
  int32_t Register(const std::vector<sKeyTestEntry>& entries, int32_t (*restBitmap)(int32_t kind));
  // Close of a test that only shows: the FINISHED line of the current node, then the end.
  void FinishTest();
  // The slot of a test code; null for a code outside the table. A slot without a picture shows
  // `error` in a box (the test goes on).
  const sSlot* SlotOf(int32_t code, const char* error);

 private:
  CScopePicture* PictureOf(int32_t controlId);
  std::span<const sPanelPicture> panel_;
  std::vector<CScopePicture> pictures_;
  std::vector<sSlot> slots_;
};
