// The "Digital Setup" sheet (25843): the Enable, Threshold, Bus 1 and Bus 2 pages of the logic
// channels (gui/dig_setup_pages.h), made with the sheet and registered with it.
#pragma once
#include <cstdint>
#include <memory>

#include "gui/dig_setup_pages.h"
#include "gui/scope_prop_sheet.h"

constexpr int32_t kDigitalSetupDialogId = 25843;

class CDigDlg : public CScopePropSheet {
 public:
  static constexpr int32_t kDefaultX = 60;
  static constexpr int32_t kDefaultY = 100;

  explicit CDigDlg(HWND parent = HWND());
  ~CDigDlg() override;
  BOOL OnInitDialog() override;

  CDigPlaceDlg& EnablePage() { return *enable_; }
  CDigThreshDlg& ThresholdPage() { return *threshold_; }
  CDigBus1Dlg& Bus1Page() { return *bus1_; }
  CDigBus2Dlg& Bus2Page() { return *bus2_; }

 private:
  std::unique_ptr<CDigPlaceDlg> enable_;
  std::unique_ptr<CDigThreshDlg> threshold_;
  std::unique_ptr<CDigBus1Dlg> bus1_;
  std::unique_ptr<CDigBus2Dlg> bus2_;
};
