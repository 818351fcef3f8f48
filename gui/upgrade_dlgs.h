// "Upgrade Software" (dialog 508): copies a software upgrade from the upgrade disk (drive D:) to
// the hard disk for the upgrade loader, which installs it after a restart. The first Start press
// only asks for the disk; the second reads the header "vantoupg.hdr" (52 bytes, the data file's
// name at offset 26), empties the work folder c:\scope\upgrade\scope\temp, copies the loader to
// c:\scope\bin and the data file to the work folder in blocks of 16384 bytes, and asks for the
// restart two seconds later. The loader is copied, never run here. Only a plain file name in the
// header is taken; a copy shorter than its source is a failure, and a failure leaves the work
// folder empty.
//
// "Automatic Upgrade Notification" (dialog 693): the notification switches and the two checks of
// the utility settings; without a network the checks are disabled.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kUpgradeDialogId = 508;
constexpr int32_t kUpgradeNotifyDialogId = 693;

constexpr const char* kUpgradeDrive = "d:\\";
constexpr const char* kUpgradeHeaderName = "vantoupg.hdr";
constexpr const char* kUpgradeLoaderName = "vantoldr.exe";
constexpr const char* kUpgradeWorkFolder = "c:\\scope\\upgrade\\scope\\temp";
constexpr const char* kUpgradeLoaderCopy = "c:\\scope\\bin\\vantoldr.exe";
constexpr size_t kUpgradeHeaderBytes = 52;
constexpr size_t kUpgradeNameOffset = 26, kUpgradeNameBytes = 26;
constexpr size_t kUpgradeBlockBytes = 16384;
constexpr uint32_t kUpgradeRestartDelayMs = 2000;

// The data file's name from a header: one plain file name (no separator, drive, "..", control
// character), NUL-terminated inside its 26 bytes; empty for anything else or a short header.
std::string UpgradeDataName(const std::vector<uint8_t>& header);

class CUpgradeDlg : public CScopeDlg {
 public:
  static constexpr int32_t kStatusId = 25581, kStartId = 53802;
  static constexpr UINT_PTR kRestartTimer = 1;
  CUpgradeDlg();
  ~CUpgradeDlg() override;
  BOOL OnInitDialog() override;
  void OnStdButton(CScopeButton* button, int32_t id) override;
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  int32_t EndOk() override;
  int32_t EndCancel() override;
  std::string StatusText() const;

 private:
  struct sState;
  void SetStatus(const char* text);
  // The second press: the whole copy. False when it failed (the dialog then closes).
  bool Upgrade();
  std::unique_ptr<sState> state_;
  CScopeButton start_{CScopeButton::kCaptionFixed};
};

class CUpgradeNotifyDlg : public CScopeDlg {
 public:
  static constexpr int32_t kSoftwareNotifyId = 53829, kHardwareNotifyId = 53830;
  static constexpr int32_t kCheckSoftwareId = 53831, kCheckHardwareId = 53832, kInternetId = 56963;
  CUpgradeNotifyDlg();
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  // "Internet properties" starts the network settings applet through the program map.
  void OnStdButton(CScopeButton* button, int32_t id) override;

 private:
  CScopeCheck softwareNotify_, hardwareNotify_;
  CScopeButton checkSoftware_{CScopeButton::kCaptionFixed}, checkHardware_{CScopeButton::kCaptionFixed};
  CScopeButton internet_{CScopeButton::kCaptionFixed};
};

// The network settings applet as its program and arguments: the system's applet runner with the
// Internet properties applet. The program map says which host program (if any) answers to it.
std::vector<std::string> InternetPropertiesCommand();
