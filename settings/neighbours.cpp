#include "settings/neighbours.h"

#include "core/contract.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"

namespace {
cContract<cSettingsNeighbours> g_neighboursNeighbours;
constexpr int32_t kSlotByDuration = -1;  // the substituted slot that suits the message's duration
}  // namespace

void cSettingsNeighbours::ShowMessage(int32_t n, const char* text) {
  // The control's name goes into the text; without one the message is shown as it stands.
  if (text && *text)
    ShowUserMessageWith(n, text, kSlotByDuration);
  else
    ShowUserMessage(n);
}
bool cSettingsNeighbours::HasDigitalChannels() { return g_InstrumentInfo.IsMixedSignal(); }

cSettingsNeighbours& SettingsNeighbours() { return g_neighboursNeighbours.Get(); }
void InstallSettingsNeighbours(std::unique_ptr<cSettingsNeighbours> impl) {
  g_neighboursNeighbours.Install(std::move(impl));
}

void ShowSettingsMessage(int32_t n, const char* text) { SettingsNeighbours().ShowMessage(n, text); }

bool ModelHasDigitalChannels() { return SettingsNeighbours().HasDigitalChannels(); }
