#include "app/serial_data_wiring.h"

#include <map>
#include <memory>
#include <vector>

#include "analysis/serial/ordered_sets.h"
#include "analysis/serial/serial_analysis_params.h"
#include "analysis/serial/symbol_table_8b10b.h"
#include "core/signal_categories.h"
#include "core/user_messages.h"
#include "display/display_manager.h"
#include "measure/clock_recovery.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/serial_results.h"
#include "measure/serial_data_neighbours.h"
#include "settings/acquisition_records.h"
#include "settings/acquisition_settings.h"

namespace serial_data_wiring {

constexpr uint16_t kPatternEnd = 0xFFFF;
// The acquisition display mode of equivalent-time records.
constexpr int32_t kEquivalentTime = 3;

class cSerialDataFromSettings final : public cSerialDataNeighbours {
 public:
  sSerialDataSettings Settings() override {
    const sSerialAnalysisParams& p = SerialAnalysisParams();
    sSerialDataSettings s;
    s.dataRate = p.idealDataRate;
    s.loopBandwidth = p.loopBandwidth;
    s.damping = p.dampingFactor;
    s.method = p.clockRecoveryMethod;
    s.centring = p.pllPhaseAlign;
    s.automaticRate = p.fixedClockMode != 0 ? 1 : 0;  // 1: the rate is estimated ("AUTO")
    s.multiplier = p.clockMultiplier;
    s.phaseLocked = p.firstOrderPll;
    s.spreadSpectrum = p.spreadSpectrum;
    s.standard = p.decodeStandard;
    s.searchOn = p.enableSearching;
    s.triggerOn = p.triggerOnSearch;
    s.searchSource = p.searchSource;
    return s;
  }
  // An analog channel acquired in equivalent time holds samples of many triggers.
  bool RealTimeSamples(int32_t source) override {
    return SignalCategoryOfId(source) != kCategoryAnalog || GetAcqDisplayMode() != kEquivalentTime;
  }
  // The recovered clock's display shows no bit before the loop settled: with the timebase
  // reference at the left, or at the centre with the settling right of the screen's centre
  // time (the horizontal position), the user is told to set the reference to the right.
  bool RecoveredClockNeedsRightReference(double settleTime) override {
    constexpr int32_t kRecoveredClockSignal = 44;
    constexpr int32_t kReferenceLeft = 0, kReferenceCentre = 1;
    if (IsSignalDisplayed(kRecoveredClockSignal) == 0) return false;
    return g_Horz.reference == kReferenceLeft ||
           (g_Horz.reference == kReferenceCentre && settleTime > g_Horz.position);
  }
  bool IsValidCode(uint16_t code) override { return g_8b10bTable.IsValidCode(code); }
  bool IsCommaCode(uint16_t code) override { return g_8b10bTable.IsCommaCode(code); }
  bool CharacterCodes(uint16_t character, uint16_t* rdMinus, uint16_t* rdPlus) override {
    int32_t entry = character + 1;  // entry 0 is the invalid entry, then the data symbols
    if (character >= kSetControlBase) {
      const int32_t n = character - kSetControlBase;
      if (n >= g_8b10bTable.ControlCodeCount()) return false;
      entry = kDataSymbolCount + 1 + n;
    }
    if (entry >= g_8b10bTable.EntryCount()) return false;
    const s8b10bEntry e = g_8b10bTable.GetEntry(entry);
    *rdMinus = e.code;
    *rdPlus = e.alternateCode;
    return true;
  }
  std::vector<tOrderedSetRow> OrderedSets(int32_t standard) override {
    std::vector<tOrderedSetRow> rows;
    for (const sOrderedSet& s : OrderedSetRowsOf(standard))
      rows.push_back({s.symbol[0], s.symbol[1], s.symbol[2], s.symbol[3]});
    return rows;
  }
  sSerialPattern SearchPattern() override {
    const sSerialAnalysisParams& p = SerialAnalysisParams();
    sSerialPattern pattern;
    for (int32_t column = 0; column < kPatternColumns; ++column)
      for (int32_t row = 0; row < kSearchPatternLength; ++row) {
        const uint16_t entry =
            static_cast<uint16_t>(p.searchPattern[row * kSearchPatternWords + column]);
        if (entry == kPatternEnd) break;
        pattern.columns[static_cast<size_t>(column)].push_back(entry);
      }
    return pattern;
  }
};

// What a source's recovered edges were when last read: their count and end times.
struct sEdgesRead {
  size_t count = 0;
  double first = 0.0, last = 0.0;
  bool operator==(const sEdgesRead&) const = default;
};
std::map<int32_t, sEdgesRead>& EdgesRead() {
  static std::map<int32_t, sEdgesRead> read;
  return read;
}

}  // namespace serial_data_wiring

bool RecoveredClockEdgesOf(int32_t source, const double** times, int32_t* count, bool* changed) {
  using namespace serial_data_wiring;
  const sMeasInstance* i = FindClockRecoveryInstance(source);
  if (i == nullptr) return false;
  const std::vector<double>& edges = SerialResultsOf(i).edges;
  const sEdgesRead now{edges.size(), edges.empty() ? 0.0 : edges.front(),
                       edges.empty() ? 0.0 : edges.back()};
  sEdgesRead& before = EdgesRead()[source];
  *changed = !(now == before);
  before = now;
  *times = edges.data();
  *count = static_cast<int32_t>(edges.size());
  return true;
}

bool ComplianceEyeSelected() {
  return SerialAnalysisParams().clockRecoveryMethod == kClockMethodPciExpress;
}

bool EyeLibraryModeOf(int32_t source) {
  return ComplianceEyeSelected() && FindClockRecoveryInstance(source) != nullptr;
}

void InstallSerialDataContracts() {
  InstallSerialDataNeighbours(std::make_unique<serial_data_wiring::cSerialDataFromSettings>());
  // Releasing a clock recovery takes its message away.
  g_RemoveClockRecoveryMessage = [] { ShowUserMessage(-kClockRecoveryMessageSlot); };
}
