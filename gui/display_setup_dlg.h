// The "Display Setup" dialog (188): the screen form of the display settings. Its controls are
// bound to the settings of group 24 by their item ids; the dialog only greys what does not apply
// in the current mode: the persistence in colour grade and Vastview, its time outside variable
// persistence, the decay time outside Vastview, and Connect Dots (shown unticked) outside the
// normal mode or while the mask test keeps a database.
#pragma once
#include <cstdint>

#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kDisplaySetupDialogId = 188;

class CDrawingDlg : public CScopeDlg {
 public:
  // Item ids; a bound control's id names its setting of group 24 (48600 + item).
  static constexpr int32_t kWaveformsId = 25285;
  static constexpr int32_t kConnectDotsId = 48600;
  static constexpr int32_t kModeTitleId = 26762;
  static constexpr int32_t kModeRadioId = 48607;
  static constexpr int32_t kColourGradeId = 25041;
  static constexpr int32_t kVastviewId = 25042;
  static constexpr int32_t kDecayTitleId = 26764;
  static constexpr int32_t kDecayTimeId = 48626;
  static constexpr int32_t kPersistenceTitleId = 25284;
  static constexpr int32_t kAccumulationTitleId = 25293;
  static constexpr int32_t kPersistenceRadioId = 48606;
  static constexpr int32_t kVariableId = 25039;
  static constexpr int32_t kInfiniteId = 25040;
  static constexpr int32_t kPersistenceTimeId = 48601;
  static constexpr int32_t kGridTitleId = 25286;
  static constexpr int32_t kGridOnId = 48605;
  static constexpr int32_t kQuantityTitleId = 26009;
  static constexpr int32_t kQuantityRadioId = 48602;
  static constexpr int32_t kTwoGridsId = 26058;
  static constexpr int32_t kFourGridsId = 26059;
  static constexpr int32_t kIntensityTitleId = 26007;
  static constexpr int32_t kHundredId = 26005;
  static constexpr int32_t kZeroId = 26006;
  static constexpr int32_t kIntensityId = 48614;
  static constexpr int32_t kAnnotationsId = 56765;
  static constexpr int32_t kColoursId = 56631;
  // The dialogs its buttons open.
  static constexpr uint32_t kAnnotationsDialogId = 643;
  static constexpr uint32_t kColoursDialogId = 130;

  explicit CDrawingDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;

  CScopeCheck& ConnectDots() { return connectDots_; }
  CScopeRadio& ModeRadio() { return mode_; }
  CScopeRadio& PersistenceRadio() { return persistence_; }
  CScopeContinuous& PersistenceTime() { return persistenceTime_; }
  CScopeContinuous& DecayTime() { return decay_; }
  CScopeTitle& DecayTitle() { return decayTitle_; }
  CScopeTitle& PersistenceTitle() { return persistenceTitle_; }
  CScopeButton& ColoursButton() { return colours_; }

 private:
  CScopeGroupTitle waveforms_;
  CScopeCheck connectDots_;
  CScopeTitle modeTitle_;
  CScopeRadio mode_;
  CScopeTitle decayTitle_;
  CScopeContinuous decay_;
  CScopeTitle persistenceTitle_;
  CScopeTitle accumulation_;
  CScopeRadio persistence_;
  CScopeContinuous persistenceTime_;
  CScopeGroupTitle gridTitle_;
  CScopeCheck gridOn_;
  CScopeGroupTitle quantityTitle_;
  CScopeRadio quantity_;
  CScopeGroupTitle intensityTitle_;
  CScopeTitle hundred_;
  CScopeTitle zero_;
  CScopeContinuous intensity_;
  CScopeButton annotations_;
  CScopeButton colours_;
};
