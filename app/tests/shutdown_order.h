// The documented order of the shutdown, as far as it reaches the other subsystems: the calls the
// start-up trace records between the application object's destructor and its end.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::testing {

inline const std::vector<std::string> kShutdownOrder = {
    "CScopeApp::~CScopeApp",
    "StopSystemThreads",
    "AcqThreadProc: end",
    "TimerThreadProc: end",
    "cAlwaysOnTop: stop",
    "cAnalyzer::Stop",
    "cAnalyzer::ThreadProc: end",
    "ShutdownRemoteInterface",
    "CScopeApp::FreeSystemResources",
    "cMonoliteGraphics::~cMonoliteGraphics",
    "DeleteCorrectionFilters",
    "DeleteFrontEnds",
    "cAcqIF::DeleteSelfTestObjects",
    "cHwObj::Exit",
    "Velmar: delete trigger driver",
    "Velmar: delete calibration manager",
    "Velmar: delete muxing and window template",
    "Velmar: delete Ostrel manager",
    "Velmar: delete memory-controller manager",
    "Velmar: delete variables",
    "Velmar: delete self-cal",
    "Velmar: delete trigger chip interfaces",
    "Velmar: delete temperature sensors",
    "Velmar: delete interpolator",
    "Velmar: delete clock synthesizer",
    "Velmar: delete probe manager",
    "Velmar: delete measurement ADC",
    "Velmar: delete channel DAC blocks",
    "Velmar: delete memory-controller utility",
    "Velmar: delete serial outputs",
    "DeleteTriggerRegisters",
    "DeleteAcqObjects",
    "cHwObj::DeleteNvRam",
    "FreeAnalysisEngineTables",
    "DeleteWindowSigStrategies",
    "DeleteTriggerDriver",
    "Tolvi::DeleteTriggerCalibration",
};


// Whether each of `names` occurs in `calls`, in this order (other calls may come between them);
// the failure names the first one missing and lists the calls.
inline ::testing::AssertionResult CallsInOrder(const std::vector<std::string>& calls,
                                               const std::vector<std::string>& names) {
  size_t at = 0;
  for (const std::string& name : names) {
    while (at < calls.size() && calls[at] != name) ++at;
    if (at == calls.size()) {
      std::string text;
      for (const std::string& c : calls) text += "  " + c + "\n";
      return ::testing::AssertionFailure() << name << " missing in its place among:\n" << text;
    }
    ++at;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vantor::testing
