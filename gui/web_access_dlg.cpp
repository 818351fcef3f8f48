/*
 * Builds and runs the dialog that switches web access to the instrument on and off, sets its
 * password and shows its address and connection count. The state lives in the preference controls,
 * read and written through two small helpers, and a full update first brings the web server
 * preference in line with the running services, then fills the window's texts. That update also
 * stores the looked-up address and host name in the dialog, and the later host lookup message
 * builds its text from them. Changing the password may first switch web control off to disconnect
 * users, and restores it at the end.
 */
#include "gui/web_access_dlg.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/service_control.h"
#include "gui/alpha_pad.h"
#include "platform/os/sysinfo.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "services/web_control.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace web_access_dlg {

constexpr int32_t kHelpId = 32300;
// Ids within the preferences group: two switches and, between them, the number of connected users,
// which is only read here.
constexpr int32_t kWebControlSetting = 27, kUsersSetting = 28, kWebServerSetting = 34;
constexpr const char* kNotAvailable = "[Not Available]";
constexpr const char* kNetworkDown = "Network not Available";
constexpr int32_t kNetworkDownError = 10050;
constexpr size_t kHostNameBytes = 1024;
constexpr const char* kUsersQuestion =
    "There are one or more users connected to your scope. You must disconnect them to change the "
    "password. Press \"OK\" to disconnect all connected users and change the password. Press "
    "\"Cancel\" to cancel this operation and leave all users connected.";

// Lays out the dialog: a group box from x 4 to 164 holds the settings, and the button column
// starts at 168 and ends at 216 of the 220 width. The password field is an owner-drawn button, so
// a click on it arrives as a button press and its text is the row of asterisks. The address and
// connection texts are placeholders until the first full update.
ui::DialogTemplate WebAccessTemplate() {
  using Dlg = CWebAccessDlg;
  constexpr DWORD kField = WS_VISIBLE | WS_TABSTOP;
  ui::DialogTemplate t;
  t.cx = 220;
  t.cy = 150;
  t.caption = "Web Control";
  t.items = {
      {WC_BUTTON, "", Dlg::kGroupId, WS_VISIBLE | BS_GROUPBOX, 0, 4, 2, 160, 144},
      {WC_STATIC, "Web Control allows you to view and control your Lumetra from your web browser.",
       Dlg::kIntroId, WS_VISIBLE, 0, 8, 10, 152, 24},
      {WC_BUTTON, "Enable Web Server", Dlg::kWebServerId, kField | BS_AUTOCHECKBOX, 0, 8, 36, 150, 10},
      {WC_BUTTON, "Enable Web Control", Dlg::kWebControlId, kField | BS_AUTOCHECKBOX, 0, 8, 50, 150, 10},
      {WC_STATIC, "Password", Dlg::kPasswordTitleId, WS_VISIBLE, 0, 8, 66, 40, 8},
      {WC_BUTTON, "", Dlg::kPasswordId, kField | BS_OWNERDRAW, 0, 50, 64, 108, 12},
      {WC_STATIC, "Lumetra's Address", Dlg::kAddressTitleId, WS_VISIBLE, 0, 8, 82, 150, 8},
      {WC_STATIC, "", Dlg::kAddressId, WS_VISIBLE, 0, 8, 92, 150, 10},
      {WC_BUTTON, "Status", Dlg::kStatusGroupId, WS_VISIBLE | BS_GROUPBOX, 0, 8, 108, 152, 30},
      {WC_STATIC, "Number of Active Connections: 0", Dlg::kConnectionsId, WS_VISIBLE, 0, 12, 120, 144, 10},
      {WC_BUTTON, "Close", IDOK, kField | BS_DEFPUSHBUTTON, 0, 168, 4, 48, 14},
      {WC_BUTTON, "Help", kHelpId, kField, 0, 168, 20, 48, 14},
  };
  return t;
}

// Reads a preference as a whole number whichever kind of control holds it: the chosen value of a
// one-of-N control, or a continuous value rounded to the nearest, so 2.6 gives 3. A missing or
// unreadable control gives 0, which callers take as off or no users.
int32_t PreferenceInt(int32_t id) {
  const sControl* c = FindControl(kGroupPreferences, id);
  if (!c) return 0;
  if (IsOneOfN(c)) return GetOneOfNValue(c);
  double value = 0.0;
  return GetContinuousAsDouble(c, &value) ? static_cast<int32_t>(std::lround(value)) : 0;
}

// A missing control is silently skipped, matching the 0 that reading it gives.
void SetPreference(int32_t id, int32_t value) {
  if (sControl* c = FindControl(kGroupPreferences, id)) UiSetControlValue(c, value);
}

}  // namespace web_access_dlg

// Resolves the machine's own host name to its first IPv4 address. On failure `bytes` keeps its old
// contents, but `hostName` may already be set, since it is filled before the resolver is asked.
bool LookUpInstrumentAddress(uint8_t bytes[4], std::string* hostName) {
  if (!plat::sysinfo::NetworkPresent()) return false;
  char name[web_access_dlg::kHostNameBytes] = {};
  // One byte less than the buffer is offered, so the zeroed last byte still ends the name if it is
  // cut short.
  if (gethostname(name, sizeof name - 1) != 0) return false;
  if (hostName) *hostName = name;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  // The address is in network byte order, so a plain copy puts the first dotted part in bytes[0]
  // on any host.
  std::memcpy(bytes, &in->sin_addr.s_addr, 4);
  freeaddrinfo(found);
  return true;
}

std::string InstrumentAddressText(uint8_t bytes[4], std::string* hostName) {
  if (!LookUpInstrumentAddress(bytes, hostName)) return web_access_dlg::kNotAvailable;
  // The longest text, four three-digit parts after the scheme, is 22 characters, so it fits with
  // its terminator.
  char text[32];
  std::snprintf(text, sizeof text, "http://%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

CWebAccessDlg::CWebAccessDlg(HWND parent) : CScopeDlg(kWebAccessDialogId, parent) {
  SetTemplate(web_access_dlg::WebAccessTemplate());
  // Ties the members to the template's control ids; Close and Help have no row here.
  const sDlgCtrlEntry rows[] = {{&group_, kGroupId, 0},
                                {&intro_, kIntroId, 0},
                                {&webServer_, kWebServerId, 1},
                                {&webControl_, kWebControlId, 1},
                                {&passwordTitle_, kPasswordTitleId, 0},
                                {&password_, kPasswordId, 1},
                                {&addressTitle_, kAddressTitleId, 0},
                                {&address_, kAddressId, 0},
                                {&statusGroup_, kStatusGroupId, 0},
                                {&connections_, kConnectionsId, 0},
                                {}};
  SetControlTable(rows);
}

BOOL CWebAccessDlg::OnInitDialog() {
  // The base ends with the full update (OnControlChanged(nullptr)), which a kept window that is
  // shown again gets as well.
  return CScopeDlg::OnInitDialog();
}

void CWebAccessDlg::ShowConnectionCount(int32_t count) {
  if (Hwnd())
    ui::SetDlgItemText(Hwnd(), kConnectionsId, ("Number of Web Connections:  " + std::to_string(count)).c_str());
}

void CWebAccessDlg::ShowPassword() {
  const int32_t length = GetWebControlPasswordLength();
  // Shows one asterisk per stored character, never the password itself. A negative length counts
  // as 0, because converted to size_t it would ask for an enormous string.
  if (Hwnd()) ui::SetDlgItemText(Hwnd(), kPasswordId, std::string(static_cast<size_t>(std::max(length, 0)), '*').c_str());
}

// A full update synchronises the web server preference, then refreshes count, password and
// address; with `onlyRefresh` just the status group's visibility follows the web control setting.
void CWebAccessDlg::Update(bool onlyRefresh) {
  using namespace web_access_dlg;
  if (!onlyRefresh) {
    // The web server counts as running only when both services run. The comparison below avoids
    // writing an unchanged value, and this step comes before the window check, so the preference
    // is corrected even without a window.
    const int32_t running = IsServiceRunning("IISAdmin") && IsServiceRunning("W3SVC") ? 1 : 0;
    // Through the user-interface path, which brings the change to the open dialogs' boxes.
    if (running != PreferenceInt(kWebServerSetting)) SetPreference(kWebServerSetting, running);
  }
  if (!Hwnd()) return;
  if (!onlyRefresh) {
    ShowConnectionCount(PreferenceInt(kUsersSetting));
    ShowPassword();
  }
  const int32_t show = PreferenceInt(kWebControlSetting) ? SW_SHOW : SW_HIDE;
  for (const int32_t id : {kStatusGroupId, kConnectionsId}) ui::ShowWindow(ui::GetDlgItem(Hwnd(), id), show);
  // Left to full updates because name resolution can block. It also refills `firstAddress_` and
  // `hostName_`, which HostLookupText uses later.
  if (!onlyRefresh) ui::SetDlgItemText(Hwnd(), kAddressId, InstrumentAddressText(firstAddress_, &hostName_).c_str());
}

void CWebAccessDlg::ChangePassword() {
  using namespace web_access_dlg;
  const int32_t users = PreferenceInt(kUsersSetting);
  // Must be read before the users are disconnected, since that sets the preference to 0 and this
  // is the value put back at the end.
  const int32_t webControl = PreferenceInt(kWebControlSetting);
  if (users > 0) {
    if (ui::MessageBox(Hwnd(), kUsersQuestion, "Web Control", MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
    SetPreference(kWebControlSetting, 0);  // disconnects the users
  }
  char prompt[64];
  std::snprintf(prompt, sizeof prompt, "Enter a new password (%d characters max)", kWebPasswordMaxChars);
  // One more than the character limit, for the terminator; the pad is given the same size.
  std::vector<char> entry(kWebPasswordMaxChars + 1, '\0');
  if (AlphaPadEdit(entry.data(), prompt, kWebPasswordMaxChars + 1, "", 0, DialogId(), kAlphaPadDialogId) == 1) {
    std::string clear(entry.data());
    StoreWebControlPassword(clear);  // wipes `clear`
    std::fill(entry.begin(), entry.end(), '\0');
    ShowPassword();
    Update(true);
  }
  // Reached whether or not the entry was accepted, so cancelling the pad does not leave web
  // control off. Nothing is written when it was never switched off.
  if (PreferenceInt(kWebControlSetting) != webControl) SetPreference(kWebControlSetting, webControl);
}

// Chooses the address text from a lookup result whose high 16 bits carry an error code. For
// example 0x27420000 has 0x2742 = 10050 there and gives the network message; any other nonzero
// code falls back to the numeric address of the last full update.
std::string CWebAccessDlg::HostLookupText(LPARAM result) const {
  using namespace web_access_dlg;
  const auto error = static_cast<int32_t>((static_cast<uint32_t>(result) >> 16) & 0xFFFF);
  // Below 0x10000 the error half is zero, so the lookup succeeded and the host name can be shown.
  if (static_cast<uint32_t>(result) < 0x10000) return "http://" + hostName_;
  if (error == kNetworkDownError) return kNetworkDown;
  char text[32];
  std::snprintf(text, sizeof text, "http://%d.%d.%d.%d", firstAddress_[0], firstAddress_[1], firstAddress_[2],
                firstAddress_[3]);
  return text;
}

bool CWebAccessDlg::OnDialogMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
  // Any other message is reported as not handled, with `*result` untouched.
  if (msg != kHostLookupMessage) return false;
  if (Hwnd()) ui::SetDlgItemText(Hwnd(), kAddressId, HostLookupText(lParam).c_str());
  *result = 0;
  return true;
}

void CWebAccessDlg::OnStdButton(CScopeButton* button, int32_t id) {
  // The password button is handled entirely here; other buttons go on to the base class.
  if (id == kPasswordId) {
    ChangePassword();
    return;
  }
  CScopeDlg::OnStdButton(button, id);
}
