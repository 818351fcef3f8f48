#include "app/remote_support_wiring.h"

#include <memory>
#include <string>

#include "acquisition/acq_if.h"
#include "app/calibration_wiring.h"
#include "app/dialog_closing.h"
#include "app/selftest_wiring.h"
#include "core/instrument_info.h"
#include "core/instrument_options.h"
#include "platform/ui/beep.h"
#include "remote/remote_support.h"

namespace {

class cAppRemoteNeighbours final : public cRemoteNeighbours {
 public:
  // *TST? and the remote stops of a self test.
  bool IsSelfTestRunning() override { return IsSelfTestRunActive(); }
  void StopSelfTest() override { AbortSelfTest(); }
  bool RunSelfTest(bool* passed) override { return RunRemoteSelfTest(passed); }
  bool RunCalibration(int32_t* result, std::string* message) override {
    return RunRemoteCalibration(result, message);
  }
  void CloseAllDialogs() override { CloseDialogsAtDefaultPlaces(); }
  // The designations of this model with the acquisition's memory, taken afresh at each query
  // (the model is known only once the board has been read).
  const char* OptionList() override {
    const int32_t depth = g_pAcqIF ? g_pAcqIF->GetMaxMemoryDepth() : 0;
    options_ = OptionDesignations(g_InstrumentInfo.Model(), depth);
    return options_.c_str();
  }
  void Beep(int32_t frequency, int32_t durationMs) override {
    if (frequency <= 0 || durationMs <= 0) return;
    ui::Beep(static_cast<DWORD>(frequency), static_cast<DWORD>(durationMs));
  }

 private:
  std::string options_;
};

}  // namespace

void InstallRemoteSupportNeighbours() {
  InstallRemoteNeighbours(std::make_unique<cAppRemoteNeighbours>());
}
