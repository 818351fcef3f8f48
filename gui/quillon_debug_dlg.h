// The "Quillon Debug" service dialog (645): the window of the memory-controller debug panel,
// group 41. Its items bind the panel's controls by item id (55400 + n shows control n); the
// dialog shows only the fields the chosen operation needs and, under HW Access, the chosen
// register block's page, laid out title by field in two columns, with the fields the chip or the
// page's switches leave fixed read-only. The simulation section shows while the simulation is
// started. The panel's lines reach the status list, and its hardware type the Hardware Type
// text, through the sinks the dialog installs: only while the dialog is open.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gui/dlg_rows.h"
#include "gui/scope_text_window.h"

class CQuillonDebugDlg : public CRowTableDlg {
 public:
  static constexpr int32_t kDialogId = 645;
  static constexpr int32_t kStatusId = 26471;
  static constexpr int32_t kHardwareTypeId = 26450;
  // The status list's most lines; the oldest go first.
  static constexpr size_t kStatusLines = 200;

  CQuillonDebugDlg();
  ~CQuillonDebugDlg() override;
  BOOL OnInitDialog() override;
  void OnControlRecordChanged(sControl* record) override;

  // A status line (null clears the list); dropped while the dialog is closed.
  void OnStatusLine(const char* line);
  const std::vector<std::string>& StatusLines() const { return lines_; }
  void OnHardwareType(const char* text);

 private:
  void ApplyOperationVisibility();
  void ApplySimulationVisibility();
  void ApplyPageStates();
  void HidePages();
  void PlaceNext(int32_t titleId, int32_t fieldId, bool wide);
  void SetColourGroups();

  CScopeTextWindow status_{CScopeTextWindow::kScrollVertical, CScopeTextWindow::kOptionLog};
  std::vector<std::string> lines_;
  int32_t cursor_ = 0;  // the next place of the page area, counted down the first column
};
