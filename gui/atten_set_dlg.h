// The "Attenuator Relay Actuations Setup" dialog (594): lists the actuation counts of the input
// attenuator relays, which wear out, for the chosen input and relay ("Atten Channel Select",
// "Atten Relay Select"), and presets the counters of the chosen input with "Atten Init Count"
// ("Reset Atten Count"). The counts come from the acquisition interface; Close writes the
// FINISHED line of the test in the self-test log.
#pragma once
#include <cstdint>
#include <string>

#include "gui/panel_test_dlg.h"
#include "gui/scope_continuous.h"
#include "gui/scope_controls.h"
#include "gui/scope_text_window.h"

constexpr int32_t kAttenSetDialogId = 594;

class CAttenSetDlg : public CPanelTestDlg {
 public:
  static constexpr int32_t kApplyId = 54610, kChannelId = 54611, kRelayId = 54612,
                           kCountId = 54613, kListingId = 25121;

  explicit CAttenSetDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  // The relay choices from the acquisition interface: "All" and each relay by name, "All" chosen.
  void BuildChannelList();
  // The listing of the counts for an input choice (0-3 the channels, 4 the external trigger
  // input, 5 all) and a relay choice (0 all, k relay k).
  void ShowActuationCounts(int32_t channel, int32_t relay);
  // The listing as shown, lines joined by "\n".
  std::string ListingText() const;
  const CScopeComboBox& RelayChoices() const { return relay_; }

 private:
  CScopeComboBox channel_, relay_;
  CScopeContinuous count_;
  CScopeButton apply_{CScopeButton::kCaptionFixed};
  CScopeTextWindow listing_{CScopeTextWindow::kScrollVertical, CScopeTextWindow::kOptionLog};
};

// The listing of the open dialog follows the present choices; nothing while it is closed.
void AttenSetRefresh();
