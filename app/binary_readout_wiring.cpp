#include "app/binary_readout_wiring.h"

#include <memory>

#include "core/instrument_info.h"
#include "core/signal_set.h"
#include "math/derived_defs.h"
#include "measure/binary_readout.h"
#include "measure/readout_writers.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/digital_channels.h"
#include "settings/marker_positions.h"
#include "settings/measure_setup.h"
#include "settings/neighbours.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

// The digital marker signal's derived definition: its sources are the rows' members.
constexpr int32_t kDigitalMarkerDefinition = 10;
constexpr uint32_t kSourceInUse = 0x3;
constexpr int32_t kTypeMarkerX2 = 165;
// The "Logic" cells of marker A's half (B's follow 9 ids later): the value, then for each row
// the hex text and the binary text.
constexpr int32_t kLogicCellsA = 245, kLogicCellsB = 254;
constexpr int32_t kDigitalPodChannels = 16;
constexpr int32_t kBuses = 2;
constexpr double kPercent = 100.0;

class cAppBinaryReadoutNeighbours final : public cBinaryReadoutNeighbours {
 public:
  // The positions of the time markers: the tracked measurement's block is copied into them.
  double MarkerTime(int32_t marker) override {
    return GetControlDouble(kGroupMarkers, marker == 1 ? kMarkerBx : kMarkerAx);
  }
  sReadoutSources Sources() override {
    sReadoutSources s;
    s.analogChannels = g_InstrumentInfo.GetAnalogChannelCount();
    for (int32_t id = 0; id < kSignalCount; ++id)
      if (g_pSignalMgr != nullptr && g_pSignalMgr->Signal(id) != nullptr) s.installed.Add(id);
    if (ModelHasDigitalChannels()) {
      const int32_t digital = g_InstrumentInfo.GetDigitalPodCount() * kDigitalPodChannels;
      for (int32_t k = 0; k < digital && k < kDigitalChannelCount; ++k)
        s.digital.Add(kFirstDigitalChannel + k);
      for (int32_t bus = 0; bus < kBuses; ++bus) s.busChannelMask[bus] = BusMemberMask(bus);
    }
    if (const sDerivedDef* d = FindDerived(kDigitalMarkerDefinition)) {
      for (int32_t k = 0; k < d->sourceCount; ++k)
        if (d->sources[k] >= 0 && d->sources[k] < kSignalCount)
          s.measureWord[d->sources[k]] |= kSourceInUse;
    }
    // A bus is a member through its channels: it is in use while it is shown.
    for (int32_t bus = 0; bus < kBuses; ++bus)
      if (s.busChannelMask[bus] != 0) s.measureWord[kFirstBus + bus] |= kSourceInUse;
    return s;
  }
  // The channel's middle measurement threshold: an absolute one as it stands; a percentage of
  // the channel's shown range otherwise (no top and base are measured for a marker readout).
  double LogicThreshold(int32_t channel) override {
    const sThresholdRecords& t = Thresholds();
    const int32_t entry = MeasureSetupRecord(0).perSource != 0 ? channel : kCommonThresholdEntry;
    if (entry < 0 || entry >= kThresholdEntries) return 0.0;
    if (t.definition[entry] == kThresholdAbsolute) return t.middleAbs[entry];
    const cScopeSignal* s = g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(channel) : nullptr;
    if (s == nullptr) return 0.0;
    const double range = s->GetVerticalRange(kContextCurrent);
    return s->GetVerticalCentre(kContextCurrent) - range / 2 + range * t.middlePct[entry] / kPercent;
  }
  void PostLines(int32_t type, const char* const* lines) override {
    const int32_t first = (type == kTypeMarkerX2 ? kLogicCellsB : kLogicCellsA) + 1;
    for (int32_t l = 0; l < kReadoutLines; ++l) SetReadoutText(first + l, lines[l], 0, type);
  }
};

}  // namespace

void InstallBinaryReadoutContracts() {
  InstallBinaryReadoutNeighbours(std::make_unique<cAppBinaryReadoutNeighbours>());
}
