// The four pages of the "Serial Search" sheet: page p edits search word p - 1 of the serial
// search, a grid of 256 data-symbol check boxes, up to 12 control-symbol rows of the current
// decode standard, "Invalid Codes" and the bulk buttons, all bound to the group-34 records that
// point at the current search word. The grid is laid out by the symbol format: Dx.y columns for
// "10 Bit", byte rows and columns otherwise.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/scope_controls.h"
#include "gui/scope_prop_sheet.h"

class CSerialSearchDlg;

class CSerialSearchPage : public CScopePropPage {
 public:
  static constexpr int32_t kPageCount = 4;
  static constexpr int32_t kFirstTemplateId = 872;
  static constexpr int32_t kDataGroupId = 26732;
  static constexpr int32_t kControlGroupId = 26733;
  static constexpr int32_t kFirstRowLabelId = 26684;     // left and right row labels alternate
  static constexpr int32_t kFirstColumnLabelId = 26716;  // "0" .. "F"
  static constexpr int32_t kFirstControlLabelId = 26734;
  static constexpr int32_t kCheckAllDataId = 52614;
  static constexpr int32_t kUncheckAllDataId = 52615;
  static constexpr int32_t kCheckAllControlId = 52616;
  static constexpr int32_t kUncheckAllControlId = 52617;
  static constexpr int32_t kDontCareId = 52618;
  static constexpr int32_t kInvalidCodesId = 52620;
  static constexpr int32_t kFirstSymbolId = 52622;  // + symbol 0..267
  static constexpr int32_t kDataSymbols = 256;
  static constexpr int32_t kControlSymbols = 12;
  static constexpr int32_t kSymbols = kDataSymbols + kControlSymbols;
  static constexpr int32_t kRowLabels = 32;
  static constexpr int32_t kColumnLabels = 16;
  static constexpr int32_t kLabels = kRowLabels + kColumnLabels + kControlSymbols;
  static constexpr int32_t kButtons = 5;

  // The grid's measures in the page's client pixels, taken when the page window is made.
  struct sGridMetrics {
    RECT firstCell{};
    RECT columnEight{};  // the column label "8"
    int32_t labelPitch = 0;
    int32_t columnPitch = 0;
    int32_t rowPitch = 0;
    int32_t columnGap = 0;      // extra between columns 7 and 8 (Dx.y layout)
    int32_t byteColumnGap = 0;  // extra between columns 7 and 8 in the byte layout
    int32_t rowGap = 0;         // extra between rows 7 and 8
  };

  CSerialSearchPage(int32_t page, CScopePropSheet* sheet);
  ~CSerialSearchPage() override;

  int32_t WordIndex() const { return page_ - 1; }

  BOOL OnInitDialog() override;
  // The page's word becomes the current search word.
  BOOL OnSetActive() override;
  void OnControlChanged(CScopeCtrl* changed) override;

  // Symbol v: 0-255 data, 256 + n control symbol n.
  CScopeCheck& Symbol(int32_t v) { return checks_[static_cast<size_t>(1 + v)]; }
  CScopeCheck& InvalidCodes() { return checks_[0]; }
  CScopeTitle& LeftRowLabel(int32_t row) { return labels_[static_cast<size_t>(2 * row)]; }
  CScopeTitle& RightRowLabel(int32_t row) { return labels_[static_cast<size_t>(2 * row + 1)]; }
  CScopeTitle& ColumnLabel(int32_t column) {
    return labels_[static_cast<size_t>(kRowLabels + column)];
  }
  CScopeTitle& ControlLabel(int32_t n) {
    return labels_[static_cast<size_t>(kRowLabels + kColumnLabels + n)];
  }
  CScopeButton& Button(int32_t id) { return buttons_[static_cast<size_t>(id - kCheckAllDataId)]; }
  const sGridMetrics& Metrics() const { return metrics_; }

 protected:
  // The serial search dialog this page's sheet sits in (null when the sheet stands alone).
  CSerialSearchDlg* SearchDialog() const;
  // The last step but one of every update (the first page lets the dialog re-place its label).
  virtual void AfterUpdate() {}

 private:
  void MeasureGrid();
  void LayOutControlRows(int32_t state);
  void LayOutDxY(int32_t state);
  void LayOutBytes();

  int32_t page_;
  CScopeGroupTitle dataGroup_;
  CScopeGroupTitle controlGroup_;
  std::array<CScopeTitle, kLabels> labels_;
  std::array<CScopeButton, kButtons> buttons_;
  std::array<CScopeCheck, 1 + kSymbols> checks_;
  std::vector<sDlgCtrlEntry> table_;  // the page's own copy; rows 0-255 are the data symbols
  const std::vector<CScopeCtrl*>* controlChecks_ = nullptr;
  const std::vector<CScopeCtrl*>* controlLabels_ = nullptr;
  sGridMetrics metrics_;
};

class CSerialSearch1Dlg : public CSerialSearchPage {
 public:
  explicit CSerialSearch1Dlg(CScopePropSheet* sheet) : CSerialSearchPage(1, sheet) {}

 protected:
  // The dialog places its "Immediately Followed By..." label over the second tab.
  void AfterUpdate() override;
};

class CSerialSearch2Dlg : public CSerialSearchPage {
 public:
  explicit CSerialSearch2Dlg(CScopePropSheet* sheet) : CSerialSearchPage(2, sheet) {}
};

class CSerialSearch3Dlg : public CSerialSearchPage {
 public:
  explicit CSerialSearch3Dlg(CScopePropSheet* sheet) : CSerialSearchPage(3, sheet) {}
};

class CSerialSearch4Dlg : public CSerialSearchPage {
 public:
  explicit CSerialSearch4Dlg(CScopePropSheet* sheet) : CSerialSearchPage(4, sheet) {}
};
