// The "FFT Peak Definition" dialog (dialog 574): the peak level and the numbers of the first and
// second peak the FFT peak measurements look for (measurement set-up, group 35). Opening it puts
// the general-purpose marker on the measurement source at the peak level, so the level shows on
// the screen; its close box takes the marker off again. The second peak shows only while an FFT
// delta measurement is placed when the dialog opens.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kFftPeakDialogId = 574;

class CFFTPeakDlg : public CScopeDlg {
 public:
  static constexpr int32_t kGroupBoxId = 25506;
  static constexpr int32_t kLevelTitleId = 25508, kPeak1TitleId = 25510, kPeak2TitleId = 25511;
  // Bound to (35, 51), (35, 49) and (35, 50).
  static constexpr int32_t kLevelId = 53051, kPeak1Id = 53049, kPeak2Id = 53050;
  static constexpr int32_t kDefaultX = 405, kDefaultY = 95;

  CFFTPeakDlg();
  void OnControlChanged(CScopeCtrl* changed) override;

  CScopeContinuous& SecondPeak() { return peak2_; }
  CScopeTitle& SecondPeakTitle() { return peak2Title_; }

 protected:
  void OnCloseBox() override;
  // Some placed measurement is one of the two FFT delta measurements.
  virtual bool FftDeltaPlaced() const;

 private:
  CScopeGroupTitle box_;
  CScopeTitle levelTitle_;
  CScopeTitle peak1Title_;
  CScopeTitle peak2Title_;
  CScopeContinuous level_;
  CScopeContinuous peak1_;
  CScopeContinuous peak2_;
};
