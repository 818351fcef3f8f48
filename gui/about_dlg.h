// "About Lumetra" (dialog 101): the instrument's identity and state on one page, read afresh
// each time the dialog opens (model, serial number, revisions, free disk space, memory, system,
// date and time, internal temperature, calibration and self-test state), and the entry of a new
// serial number for service staff.
#pragma once
#include <cstdint>
#include <string>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"

constexpr int32_t kAboutDialogId = 101;

// The texts the dialog shows; each is worked out on its own so that the page and its tests agree.
namespace about_text {
// A byte count shown with a binary prefix: divided by 1024 while above 1024, then multiplied by
// 1000 as often, in four engineering digits with "B" ("2.000 MB" for 2 097 152 bytes).
std::string DiskSpace(double bytes);
// The whole physical memory in four engineering digits with "B", without the 1024 steps.
std::string Memory(double bytes);
// The board temperature in three digits, a blank, the degree glyph and "C".
std::string Temperature(double celsius);
// "Microsoft Windows" with the version class's name.
std::string OperatingSystem(int32_t versionClass);
// The self-test status word's text ("Failed", "Passed", ...; "No SelfTest Data" otherwise).
const char* SelfTestStatus(int32_t code);
}  // namespace about_text

class CAboutDlg : public CScopeDlg {
 public:
  static constexpr int32_t kModelId = 25468, kSerialId = 25469, kChangeSerialId = 56871;
  static constexpr int32_t kSoftwareId = 25470, kFirmwareId = 26151, kHardDiskId = 25471,
                           kFloppyId = 25537, kMemoryId = 25803, kSystemId = 25700;
  static constexpr int32_t kDateTimeId = 25474, kTemperatureId = 25475, kCalStatusId = 25472,
                           kCalDateId = 25575, kSelfTestStatusId = 25473,
                           kSelfTestDateId = 25576;
  static constexpr int32_t kIdentityLabelsId = 25280, kConfigurationLabelsId = 25281,
                           kStatusLabelsId = 25467, kSupportId = 25282;
  // The serial number's longest entry.
  static constexpr int32_t kSerialChars = 10;

  CAboutDlg();
  BOOL OnInitDialog() override;
  void OnControlChanged(CScopeCtrl* changed) override;
  void OnStdButton(CScopeButton* button, int32_t id) override;

  // The text of a field of the open page (empty when closed).
  std::string FieldText(int32_t id) const;

 private:
  void FillFields();
  void ChangeSerialNumber();

  static constexpr int32_t kTitles = 20;
  CScopeTitle titles_[kTitles];
  CScopeButton changeSerial_{CScopeButton::kCaptionFixed};
};
