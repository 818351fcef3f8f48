#include "settings/neighbours.h"

#include "core/instrument_info.h"
#include "core/user_messages.h"

namespace {

void DefaultShowMessage(int32_t n, const char*) { ShowUserMessage(n); }
void DefaultBroadcast(sControl*) {}
void DefaultResetAnalyzer(int32_t) {}
void DefaultPump() {}
void DefaultKnobTimer() {}
bool DefaultHasDigital() { return g_InstrumentInfo.IsMixedSignal(); }

const sSettingsNeighbours kDefaults{DefaultShowMessage, DefaultBroadcast, DefaultResetAnalyzer,
                                    DefaultPump,        DefaultKnobTimer, DefaultHasDigital};
sSettingsNeighbours g_neighbours = kDefaults;

}  // namespace

sSettingsNeighbours& SettingsNeighbours() {
  sSettingsNeighbours& n = g_neighbours;
  if (!n.showMessage) n.showMessage = kDefaults.showMessage;
  if (!n.broadcastControlChanged) n.broadcastControlChanged = kDefaults.broadcastControlChanged;
  if (!n.resetAnalyzer) n.resetAnalyzer = kDefaults.resetAnalyzer;
  if (!n.pumpPendingMessages) n.pumpPendingMessages = kDefaults.pumpPendingMessages;
  if (!n.startKnobHoldTimer) n.startKnobHoldTimer = kDefaults.startKnobHoldTimer;
  if (!n.hasDigitalChannels) n.hasDigitalChannels = kDefaults.hasDigitalChannels;
  return n;
}

void ResetSettingsNeighbours() { g_neighbours = kDefaults; }

void ShowSettingsMessage(int32_t n, const char* text) { SettingsNeighbours().showMessage(n, text); }

bool ModelHasDigitalChannels() { return SettingsNeighbours().hasDigitalChannels(); }
