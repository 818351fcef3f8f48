// The serial search dialog ("Serial Setup", dialog 881) and the "Serial Search" sheet (871) it
// embeds: the decode standard, the symbol format, searching on or off, the search source,
// trigger on search, and a primitive or a control symbol to search for; its advanced size shows
// the sheet with the four search-word pages below. Which controls show, grey or hide follows the
// search settings (group 34) whoever changes them.
#pragma once
#include <cstdint>
#include <memory>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_prop_sheet.h"
#include "gui/serial_search_pages.h"

constexpr int32_t kSerialSearchSheetId = 871;
constexpr int32_t kSerialSearchDialogId = 881;

class CSerialSearchSheet : public CScopePropSheet {
 public:
  explicit CSerialSearchSheet(HWND parent = HWND());
  ~CSerialSearchSheet() override;

  BOOL OnInitDialog() override;
  // The page of the current search word first, then every page.
  void UpdateControls() override;
  void OnControlChanged(CScopeCtrl* changed) override;

 private:
  std::unique_ptr<CSerialSearch1Dlg> page1_;
  std::unique_ptr<CSerialSearch2Dlg> page2_;
  std::unique_ptr<CSerialSearch3Dlg> page3_;
  std::unique_ptr<CSerialSearch4Dlg> page4_;
};

class CSerialSearchDlg : public CScopeDlg {
 public:
  static constexpr int32_t kEnableSearchingId = 52602;  // (34, 2)
  static constexpr int32_t kDisparityErrorsId = 52621;  // (34, 21)
  static constexpr int32_t kSheetFrameId = 26746;
  static constexpr int32_t kSymbolFormatId = 53141;     // (35, 141), with 26677-26679
  static constexpr int32_t kSourceLabelId = 26666;
  static constexpr int32_t kFollowLabelId = 26749;
  static constexpr int32_t kSourceId = 53146;           // (35, 146)
  static constexpr int32_t kTriggerOnSearchId = 52611;  // (34, 11)
  static constexpr int32_t kStopOnTriggerId = 52612;    // (34, 12)
  static constexpr int32_t kStandardLabelId = 26747;
  static constexpr int32_t kStandardId = 52600;         // (34, 0)
  static constexpr int32_t kFormatGroupId = 26748;
  static constexpr int32_t kPrimitiveLabelId = 26750;
  static constexpr int32_t kPrimitiveId = 52603;        // (34, 3)
  static constexpr int32_t kControlSymbolLabelId = 26772;
  static constexpr int32_t kControlSymbolId = 52613;    // (34, 13)
  static constexpr int32_t kAdvancedId = 57157;         // unbound
  static constexpr int32_t kClearAllId = 52619;         // (34, 19)
  static constexpr int32_t kDefaultX = 10;
  static constexpr int32_t kDefaultY = 10;

  explicit CSerialSearchDlg(HWND parent = HWND());
  ~CSerialSearchDlg() override;

  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  // The advanced button stands for the advanced flag (34, 1).
  CScopeCtrl* GetControlForRecord(sControl* record) override;
  // The advanced button toggles the advanced flag.
  void OnStdButton(CScopeButton* button, int32_t id) override;

  CScopePropSheet* Sheet() const { return sheet_; }
  CScopeCheck& EnableSearching() { return enable_; }
  CScopeComboBox& DecodeStandard() { return standard_; }
  CScopeRadio& SymbolFormat() { return format_; }
  CScopeTitle& FollowLabel() { return followLabel_; }
  CScopeButton& AdvancedButton() { return advanced_; }
  CScopeButton& ClearAll() { return clearAll_; }
  CScopeCheck& DisparityErrors() { return disparity_; }
  CScopeCheck& TriggerOnSearch() { return trigger_; }
  CScopeCheck& StopOnTrigger() { return stop_; }
  CScopeTitle& SourceLabel() { return sourceLabel_; }
  CScopeComboBox& Source() { return source_; }
  CScopeTitle& PrimitiveLabel() { return primitiveLabel_; }
  CScopeComboBox& Primitive() { return primitive_; }
  CScopeTitle& ControlSymbolLabel() { return controlLabel_; }
  CScopeComboBox& ControlSymbol() { return controlSymbol_; }
  // The first page's tab caption changed: the label "Immediately Followed By..." goes over the
  // second tab (keeping its own left margin and its height) and to the top.
  void OnFirstPageUpdated();
  // The label "Immediately Followed By..." to the top of its siblings, not moved or activated.
  void RaiseFollowLabel();

 private:
  CScopePropSheet* sheet_ = nullptr;
  CScopeTitle sourceLabel_;
  CScopeComboBox source_;
  CScopeTitle primitiveLabel_;
  CScopeComboBox primitive_;
  CScopeTitle controlLabel_;
  CScopeComboBox controlSymbol_;
  CScopeCheck trigger_;
  CScopeCheck stop_;
  CScopeTitle standardLabel_;
  CScopeCheck disparity_;
  CScopeGroupTitle formatGroup_;
  CScopeButton advanced_;
  CScopeButton clearAll_;
  RECT labelRect_{};  // client coordinates, measured at initialisation
  RECT fullRect_{};   // screen coordinates, measured at initialisation
  int32_t collapseHeight_ = 0;
  bool measured_ = false;
  CScopeCheck enable_;
  CScopeComboBox standard_;
  CScopeRadio format_;
  CScopeTitle followLabel_;
};
