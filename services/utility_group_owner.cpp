/*
 * Answers the utility controls by passing each request to the service that handles it.
 * ControlChanged acts on the control ids it knows and leaves the others to the e-mail service.
 * Reapply works the other way round, from the registry into the control values and the upgrade
 * check. The class has no fields: its state lives in those services, the controls and the
 * registry.
 */
#include "services/utility_group_owner.h"

#include "core/registry_values.h"
#include "services/debug_log.h"
#include "services/email_service.h"
#include "services/upgrade_check.h"
#include "services/utility_neighbours.h"
#include "services/utility_ops.h"
#include "settings/settings_bracket.h"
#include "settings/utility_controls.h"
#include "settings/utility_group.h"

namespace {

constexpr char kLastHwDateValue[] = "LastHwDate";
// Reapply treats a longer stored date as no date and clears the one held.
constexpr size_t kMaxDateChars = 255;

class cUtilityGroupOwner final : public cUtilityGroupNeighbours {
 public:
  bool HasNetwork() override { return EmailNeighbours().HasNetwork(); }
  bool IsMailSetupComplete() override { return EmailService().IsMailSetupComplete(); }
  bool CheckMailServer() override { return EmailService().CheckMailServer(); }

  void ControlChanged(int32_t id) override {
    switch (id) {
      case kUtilGpibAddress: {
        PauseAcquisition();
        const auto address = static_cast<uint32_t>(UtilityValue(kUtilGpibAddress));
        WriteGpibAddress(address);
        UtilityNeighbours().SetGpibSessionAddress(address);
        break;
      }
      case kUtilDebugLog: RemoteDebugLog().Apply(); break;
      case kUtilSoftwareNotify:
      case kUtilHardwareNotify:
        // One call serves both switches: the id picks software or hardware, and only the value 1
        // means on.
        WriteUpgradeNotify(id == kUtilSoftwareNotify, UtilityValue(id) == 1);
        break;
      // The result is dropped, so a request made while a check is running has no effect.
      case kUtilCheckSoftware: UpgradeCheck().Start(kCheckSoftware); break;
      case kUtilCheckHardware: UpgradeCheck().Start(kCheckHardware); break;
      case kUtilMainWindowCommand:
      case kUtilReleaseNotes:
      case kUtilUpgradePage:
      case kUtilDataSheets: UtilityNeighbours().RunViewCommand(id); break;
      default: EmailService().ControlChanged(id); break;
    }
  }

  void RunProbeCommand(int32_t id, std::string* text) override {
    const int32_t channel = UtilityValue(kUtilProbeChannel);
    cProbeBusAccess& bus = UtilityNeighbours().ProbeBus();
    if (id == kUtilProbeWrite) {
      RunProbeWriteCommand(*text, channel, bus);
      return;
    }
    // A separate string, so that a failed read leaves the caller's text as it was.
    std::string result;
    if (RunProbeReadCommand(*text, channel, UtilityValue(kUtilProbeFormat),
                            static_cast<size_t>(UtilityValue(kUtilProbeReadCount)), bus, &result))
      *text = result;
  }

  void Reapply() override {
    EmailService().Reapply();
    std::string date;
    if (ReadOrCreateRegistryString(date, kUpgradeKey, kLastHwDateValue) &&
        date.size() <= kMaxDateChars)
      UpgradeCheck().SetLastHardwareDate(date);
    else
      UpgradeCheck().SetLastHardwareDate({});
    const bool software = ReadUpgradeNotify(true), hardware = ReadUpgradeNotify(false);
    StoreUtilityValue(kUtilSoftwareNotify, software ? 1 : 0);
    StoreUtilityValue(kUtilHardwareNotify, hardware ? 1 : 0);
    const uint32_t address = ReadGpibAddress();
    StoreUtilityValue(kUtilGpibAddress, static_cast<int32_t>(address));
    if (UtilityNeighbours().AutomaticUpgradeChecks()) {
      // The selections combine as bits: software 1 and hardware 2 give 3, kCheckBoth. With both
      // switches off the result would be 0, which Start refuses.
      if (software || hardware)
        UpgradeCheck().Start((software ? kCheckSoftware : 0) | (hardware ? kCheckHardware : 0));
      WriteGpibAddress(address);
    }
  }

  void ResetDefault() override { EmailService().ResetDefault(); }
};

}  // namespace

std::unique_ptr<cUtilityGroupNeighbours> MakeUtilityGroupOwner() {
  return std::make_unique<cUtilityGroupOwner>();
}
