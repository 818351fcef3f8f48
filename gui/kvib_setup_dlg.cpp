/*
 * Shows the instrument's two remote addresses and offers a button to a further dialog. The row
 * table supplies the bound controls, while the template adds the address text and the Close and
 * Help buttons. On opening, the network state and the address lookup are combined into one line of
 * text, which is written once and not updated afterwards.
 */
#include "gui/kvib_setup_dlg.h"

#include <cstdio>

#include "gui/debug_dlg.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_controls.h"
#include "gui/web_access_dlg.h"
#include "platform/net/socket.h"
#include "platform/os/sysinfo.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"

namespace kvib_setup_dlg {

using K = eDlgRowKind;
using Dlg = CKVIBDlg;
constexpr int32_t kHelpId = 32300;
constexpr int32_t kAddressBytes = 4;

const sDlgRow kRows[] = {
    {25863, K::kFrame, "GPIB Interface", 7, 7, 150, 36},
    {25864, K::kLabel, "GPIB Address", 14, 22, 50, 8},
    {Dlg::kGpibAddressId, K::kNumber, "", 70, 20, 40, 14},
    {25969, K::kFrame, "LAN Interface", 7, 48, 150, 36},
    {25970, K::kLabel, "TIOL Address", 14, 63, 50, 8},
    {Dlg::kDebugId, K::kButton, "Debug...", 164, 70, 50, 14},
};

ui::DialogTemplate KvibTemplate() {
  const DWORD push = WS_VISIBLE | WS_TABSTOP | WS_GROUP;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 222;
  t.cy = 92;
  t.caption = "GPIB Setup";
  // The address is this dialog's own text, written when it opens.
  t.items.push_back({WC_STATIC, "", Dlg::kLanAddressId, WS_VISIBLE, 0, 64, 63, 90, 8});
  t.items.push_back({WC_BUTTON, "Close", IDOK, push | BS_DEFPUSHBUTTON, 0, 164, 7, 50, 14});
  t.items.push_back({WC_BUTTON, "Help", kHelpId, push, 0, 164, 24, 50, 14});
  return t;
}

}  // namespace kvib_setup_dlg

// The error is tested first, so a network that is down hides even a valid address. Other error
// values are ignored, and null bytes mean that no address was found.
std::string KvibAddressText(int32_t error, const uint8_t* bytes) {
  if (error == plat::net::WSAENETDOWN) return "Network not Available";
  if (!bytes) return "[Not Available]";
  char text[48];
  std::snprintf(text, sizeof text, "lan[%d.%d.%d.%d]:kvib7,7", bytes[0], bytes[1], bytes[2],
                bytes[3]);
  return text;
}

CKVIBDlg::CKVIBDlg()
    : CRowTableDlg(kDialogId, kvib_setup_dlg::KvibTemplate(), kvib_setup_dlg::kRows) {}

BOOL CKVIBDlg::OnInitDialog() {
  // The base handler runs first because the button and the address text are looked up below.
  CRowTableDlg::OnInitDialog();
  if (auto* debug = dynamic_cast<CScopeButton*>(Item(kDebugId)))
    debug->SetDialogToOpen(static_cast<uint32_t>(kDebugDialogId), cDlgMgr::kModeless);
  uint8_t bytes[kvib_setup_dlg::kAddressBytes] = {};
  const int32_t error = plat::sysinfo::NetworkPresent() ? 0 : plat::net::WSAENETDOWN;
  // The lookup runs even when the network is down; its result then has no effect on the text.
  const bool found = LookUpInstrumentAddress(bytes, nullptr);
  ui::SetWindowText(ui::GetDlgItem(Hwnd(), kLanAddressId),
                    KvibAddressText(error, found ? bytes : nullptr).c_str());
  return TRUE;
}
