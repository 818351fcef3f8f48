// "Web Control" (dialog 25959): the web server and web control switches (settings (18, 34) and
// (18, 27)), the web-control password shown as one "*" per stored character and changed on the
// keypad, the count of connected web-control users (18, 28) and the address the instrument is
// reached at.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kWebAccessDialogId = 25959;
// Longest web-control password the keypad takes.
constexpr int32_t kWebPasswordMaxChars = 8;

class CWebAccessDlg : public CScopeDlg {
 public:
  static constexpr int32_t kGroupId = 25975, kIntroId = 25976;
  static constexpr int32_t kWebServerId = 46234;   // (18, 34)
  static constexpr int32_t kWebControlId = 46227;  // (18, 27)
  static constexpr int32_t kPasswordTitleId = 25961, kPasswordId = 25960;
  static constexpr int32_t kStatusGroupId = 25972, kConnectionsId = 25962;
  static constexpr int32_t kAddressTitleId = 25994, kAddressId = 25974;
  // A host-name lookup's result: the error number in lParam's high word.
  static constexpr UINT kHostLookupMessage = 0x0400 + 19;

  explicit CWebAccessDlg(HWND parent = HWND());
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override { Update(changed != nullptr); }
  void OnStdButton(CScopeButton* button, int32_t id) override;
  // A host-name lookup's result (kHostLookupMessage) shows its text in the address field.
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // "Number of Web Connections:  <count>".
  void ShowConnectionCount(int32_t count);
  // One "*" per character of the stored password.
  void ShowPassword();
  // Without `onlyRefresh` the web server switch follows the services and the address is looked
  // up again; the status group shows only while web control is on.
  void Update(bool onlyRefresh);
  // The password change: asks first when users are connected (they are disconnected on OK),
  // then takes the new password on the keypad.
  void ChangePassword();
  // The text a host-name lookup result gives the address field.
  std::string HostLookupText(LPARAM result) const;

 private:
  CScopeGroupTitle group_, statusGroup_;
  CScopeTitle intro_, passwordTitle_, connections_, addressTitle_, address_;
  CScopeCheck webServer_, webControl_;
  CScopeButton password_{CScopeButton::kCaptionFixed};
  std::string hostName_;
  uint8_t firstAddress_[4] = {};
};

// The address text of this instrument: "http://" and its first IPv4 address, "[Not Available]"
// without a network or an address. `bytes` gets the address.
std::string InstrumentAddressText(uint8_t bytes[4], std::string* hostName);
// The computer's host name and its first IPv4 address (bytes in network order); false without a
// network, a name or an address.
bool LookUpInstrumentAddress(uint8_t bytes[4], std::string* hostName);
