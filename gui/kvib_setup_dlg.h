// The "GPIB Setup" dialog (266): the GPIB address (group 37's address setting), the LAN address
// remote programs reach the instrument at ("lan[a.b.c.d]:kvib7,7"), and "Debug..." to the
// service "Debug" dialog.
#pragma once
#include <cstdint>
#include <string>

#include "gui/dlg_rows.h"

// The LAN address text: "Network not Available" when the network is down (error 10050), else
// "lan[a.b.c.d]:kvib7,7" with the address bytes in order, "[Not Available]" without an address.
std::string KvibAddressText(int32_t error, const uint8_t* bytes);

class CKVIBDlg : public CRowTableDlg {
 public:
  static constexpr int32_t kDialogId = 266;
  static constexpr int32_t kGpibAddressId = 53800, kLanAddressId = 25971, kDebugId = 56633;

  CKVIBDlg();
  BOOL OnInitDialog() override;
};
