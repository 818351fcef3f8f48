// The acquisition records of the settings texts read the acquisition controls through the
// control database and its formatters, the model's muxing through the instrument's identity and
// the acquired sources through the acquisition source set.
#include "app/acq_text_wiring.h"

#include <cstring>
#include <memory>

#include "acquisition/acq_text.h"
#include "core/instrument_info.h"
#include "core/phrases.h"
#include "settings/control_db.h"
#include "settings/control_text.h"
#include "settings/control_values.h"
#include "signals/constant_sets.h"

namespace {

// The longest text one control gives (its name, a blank and its value).
constexpr size_t kControlTextSize = 128;

char* Copy(const char* text, char* out) {
  if (!text) return out;
  const size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  out[n] = '\0';
  return out + n;
}

class cAppAcqTextNeighbours final : public cAcqTextNeighbours {
 public:
  bool ControlExists(int32_t group, int32_t id) override { return FindControl(group, id) != nullptr; }
  int32_t ControlValue(int32_t group, int32_t id) override { return GetControlInt(group, id); }
  char* FormatControlText(int32_t group, int32_t id, char* out) override {
    char text[kControlTextSize] = {};
    ::FormatControlText(FindControl(group, id), text, sizeof text);
    return Copy(text, out);
  }
  char* FormatControlValue(int32_t group, int32_t id, char* out) override {
    char text[kControlTextSize] = {};
    const sControl* c = FindControl(group, id);
    return Copy(c ? ::FormatControlValue(c, text, sizeof text, 0, 0) : nullptr, out);
  }
  const char* TitleText(int32_t index) override { return GetPhrase(index); }
  bool IsMuxingEnabled() override { return g_InstrumentInfo.IsMuxingEnabled(); }
  // The members of the acquisition source set the family's channel masks fill.
  int32_t AcqSourceCount() override { return g_EverInstalledChannels.Count(); }
};

}  // namespace

void InstallAcqTextContracts() {
  InstallAcqTextNeighbours(std::make_unique<cAppAcqTextNeighbours>());
}
