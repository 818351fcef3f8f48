/*
 * Lists how often the input attenuator relays have switched and offers the controls that preset
 * those counts. On opening, the relay names fill the relay list, then the counts are listed for
 * the channel and relay held in the self-test settings. Both steps read a fresh record from the
 * acquisition interface and fall back to a default one when the interface is missing or the read
 * fails. AttenSetRefresh lists again from the same settings, not from the combo boxes.
 */
#include "gui/atten_set_dlg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/relay_actuations.h"
#include "gui/dlg_mgr.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/selftest_controls.h"

namespace atten_set_dlg {

constexpr int32_t kChannelTitleId = 25582, kCountTitleId = 25583, kListingTitleId = 25584;
constexpr int32_t kListingColour = 15;
constexpr int32_t kItemsPerLine = 3;
constexpr int32_t kExternalBlock = 3;  // the external trigger input's relays are input 3's
constexpr int32_t kLeft = 20, kTop = 36;

ui::DialogTemplate Template() {
  const DWORD v = WS_VISIBLE, combo = v | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP;
  using Dlg = CAttenSetDlg;
  ui::DialogTemplate t;
  t.cx = 330;
  t.cy = 200;
  t.caption = "Attenuator Relay Actuations Setup";
  t.items = {
      {WC_STATIC, "Attenuator Channel", kChannelTitleId, v, 0, 6, 6, 120, 8},
      {WC_COMBOBOX, "", Dlg::kChannelId, combo, 0, 6, 16, 90, 12},
      {WC_COMBOBOX, "", Dlg::kRelayId, combo, 0, 102, 16, 90, 12},
      {WC_STATIC, "Set  Count Value", kCountTitleId, v, 0, 198, 6, 70, 8},
      {WC_EDIT, "", Dlg::kCountId, v | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | WS_GROUP, 0, 198,
       16, 70, 13},
      {WC_BUTTON, "Apply 'Set Value'\nto Actuation Count", Dlg::kApplyId,
       v | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE | WS_GROUP, 0, 198, 34, 96, 22},
      {WC_STATIC, " Max  Relay Actuation Count for Attenuator Channel Selection", kListingTitleId,
       v, 0, 6, 62, 262, 8},
      {WC_EDIT, "", Dlg::kListingId, v | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 6,
       72, 318, 122},
      {WC_BUTTON, "Close", IDOK, v | WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 0, 276, 4, 48, 14},
  };
  return t;
}

std::string Heading(int32_t input) {
  return input < kRelayInputs ? "Chan " + std::to_string(input + 1) + " " : "External Trigger ";
}

}  // namespace atten_set_dlg

CAttenSetDlg::CAttenSetDlg(HWND parent) : CPanelTestDlg(kAttenSetDialogId, {}, 0, parent) {
  SetTemplate(atten_set_dlg::Template());
  SetDefaultPosition(atten_set_dlg::kLeft, atten_set_dlg::kTop);
  SetPanelControlTable({{&channel_, kChannelId, 1},
                        {&relay_, kRelayId, 1},
                        {&count_, kCountId, 1},
                        {&apply_, kApplyId, 1},
                        {&listing_, kListingId, 0}});
}

BOOL CAttenSetDlg::OnInitDialog() {
  BuildChannelList();
  BeginTest();
  listing_.SetBkColor(atten_set_dlg::kListingColour, true);
  const sSelfTestGroupRecord v = SelfTestControlValues();
  ShowActuationCounts(v.attenChannel, v.attenRelay);
  return TRUE;
}

void CAttenSetDlg::BuildChannelList() {
  sRelayActuations r;
  if (!g_pAcqIF || !g_pAcqIF->GetRelayActuations(&r)) r = sRelayActuations{};
  const int32_t relays = std::clamp(r.perInput, 0, kRelayBlock);
  std::vector<std::string> names{"All"};
  // The names are fixed-width fields that may be full with no terminating zero, so strnlen bounds
  // the read. Only the first block's names are used, as the list offers relay positions that serve
  // whichever input is chosen.
  for (int32_t k = 0; k < relays; ++k) names.emplace_back(r.names[k], strnlen(r.names[k], kRelayNameBytes));
  std::vector<const char*> pointers;
  // The pointers are taken only after names is complete: growing the vector moves its strings, and
  // pointers collected earlier could dangle.
  for (const std::string& n : names) pointers.push_back(n.c_str());
  SetAttenRelayChoices(pointers.data(), static_cast<int32_t>(pointers.size()));
  if (IsOpen()) relay_.UpdateFromRecord();
}

void CAttenSetDlg::ShowActuationCounts(int32_t channel, int32_t relay) {
  using namespace atten_set_dlg;
  listing_.Clear();
  sRelayActuations r;
  if (!g_pAcqIF || !g_pAcqIF->GetRelayActuations(&r)) r = sRelayActuations{};
  const int32_t relays = std::clamp(r.perInput, 0, kRelayBlock);
  // Choice 0 spans all relays and choice k is position k - 1 alone. With 3 relays, choice 2 gives
  // first 1 and last 2, while choice 5 gives first 4 and last 3, an empty range that leaves just
  // the heading.
  const int32_t first = relay > 0 ? relay - 1 : 0;
  const int32_t last = relay > 0 ? std::min(relay, relays) : relays;
  const uint32_t members = AttenChannelSet();
  const int32_t from = channel == kAttenChannelAll ? 0 : channel;
  const int32_t to = channel == kAttenChannelAll ? kAttenChannelAll : channel + 1;
  // Choices out of range list nothing: -1 makes both bounds 0, and 6 fails the test against
  // kAttenChannelAll, which is 5.
  for (int32_t input = std::max(from, 0); input < to && input < kAttenChannelAll; ++input) {
    // Bit n of the set stands for input n, so 0x13 keeps channels 1 and 2 and the external trigger
    // and skips channels 3 and 4.
    if (!(members >> input & 1u)) continue;
    listing_.AppendLine(Heading(input) + "Relay actuations:");
    const int32_t block = input == kAttenChannelExternal ? kExternalBlock : input;
    std::string line;
    int32_t onLine = 0;
    for (int32_t k = first; k < last; ++k) {
      // An input's slots start at a multiple of kRelayBlock however many relays are in use, so the
      // step must not be the relay count. The external trigger takes block 3 and thus shows the
      // same counts as Chan 4.
      const int32_t slot = block * kRelayBlock + k;
      line += "***" + std::string(r.names[slot], strnlen(r.names[slot], kRelayNameBytes)) + " = " +
              std::to_string(r.counts[slot]) + " ";
      // Seven relays make lines of three, three and one; the short last line is written after the
      // loop.
      if (++onLine == kItemsPerLine) {
        listing_.AppendLine(line);
        line.clear();
        onLine = 0;
      }
    }
    if (onLine > 0) listing_.AppendLine(line);
  }
}

std::string CAttenSetDlg::ListingText() const {
  std::string text = listing_.GetText();
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

void CAttenSetDlg::OnStdButton(CScopeButton* button, int32_t id) {
  if (id == IDOK)
    FinishTest();
  else
    CScopeDlg::OnStdButton(button, id);
}

void AttenSetRefresh() {
  auto* d = g_pDlgMgr ? dynamic_cast<CAttenSetDlg*>(g_pDlgMgr->GetDialog(kAttenSetDialogId)) : nullptr;
  // ShowActuationCounts does not check for an open dialog itself, so the check belongs here.
  if (d == nullptr || !d->IsOpen()) return;
  const sSelfTestGroupRecord v = SelfTestControlValues();
  d->ShowActuationCounts(v.attenChannel, v.attenRelay);
}
