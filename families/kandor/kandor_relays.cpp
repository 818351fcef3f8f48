/*
 * Builds the front-end relay objects over the register map's latch fields, each with an NVRAM
 * record for its switch count. The steps build on each other: records first, then the hold and
 * pulse relays, which are handed the record pointers, and last the lookup tables, which copy the
 * relay pointers. Teardown has to run the other way, because the tables do not own what they point
 * to. Setting and reading relay states by channel goes through those tables.
 */
#include "families/kandor/kandor_relays.h"

#include "acquisition/nvram.h"
#include "acquisition/scope_timer.h"

namespace Kandor {

// The order is that of the columns in gChannelRelays: CreateRelayTables and GetRelayStates pair
// name k with column k.
const char* const kRelayNames[kRelaysPerChannel] = {"Imp Sel", "25x Atten", "10x Atten"};
const char kAcCouplingName[] = "AC Coupling";

namespace kandor_relays {

constexpr int32_t kPolarity = 1;
constexpr double kPulseSeconds = 0.01;
constexpr double kPulseSettle = 0.05;
constexpr double kAcSettle = 0.01;
constexpr double kAtten10Settle = 0.005;
// Indexed by channel. The two lists share no id, so each latching relay has a pulse timer of its
// own.
constexpr int32_t kImpSelPulseTimers[kChannels] = {18, 19, 20, 21};
constexpr int32_t kAtten25PulseTimers[kChannels] = {10, 11, 12, 13};

sSignalSet ChannelTimer(int32_t c) { return sSignalSet(cScopeTimerTable::kTimerCount, c, c); }

// Without a record block the relays are still made, with a null record.
cHwNvRamStream* Record(const sRelayRecords* records, int32_t kind, int32_t channel) {
  return records != nullptr ? records->For(kind, channel) : nullptr;
}

// The pulse timers call back without context: one function per relay.
template <int32_t C>
void ImpSelPulseEnd() {
  // The global stays null until the whole block is built and is nulled again after deletion, hence
  // the test before the relay is reached.
  if (g_pPulseRelays && g_pPulseRelays->impSel[C]) g_pPulseRelays->impSel[C]->EndPulse();
}
template <int32_t C>
void Atten25PulseEnd() {
  if (g_pPulseRelays && g_pPulseRelays->atten25[C]) g_pPulseRelays->atten25[C]->EndPulse();
}
// Entry c has to be the instantiation for channel c, or one channel's timer would end another
// channel's pulse.
constexpr TimerCallback kImpSelPulseEnds[kChannels] = {ImpSelPulseEnd<0>, ImpSelPulseEnd<1>,
                                                       ImpSelPulseEnd<2>, ImpSelPulseEnd<3>};
constexpr TimerCallback kAtten25PulseEnds[kChannels] = {Atten25PulseEnd<0>, Atten25PulseEnd<1>,
                                                        Atten25PulseEnd<2>, Atten25PulseEnd<3>};

}  // namespace kandor_relays

using kandor_relays::ChannelTimer;
using kandor_relays::kPolarity;
using kandor_relays::Record;

sRelayRecords::sRelayRecords(uint8_t* display) {
  for (int32_t i = 0; i < kRelayRecords; ++i) {
    // The "10x Atten" relay (kind 3) of channel 2 has record 3 x 4 + 2 = 14, which starts at
    // 0x8C0050 + 14 x 16 = 0x8C0130 and ends where record 15 starts.
    uint8_t* start = display + kRelayRecordStart + kRelayRecordBytes * static_cast<uint32_t>(i);
    record[i] = new cMonolNvRamStream(start, start + kRelayRecordBytes);
  }
}

sRelayRecords::~sRelayRecords() {
  for (cMonolNvRamStream* r : record) delete r;
}

// The relays get pointers to fields that belong to the relay-field block, so that block has to
// outlive them.
sHoldRelays::sHoldRelays(const sRelayFields& f, const sRelayRecords* records) {
  for (int32_t c = 0; c < kChannels; ++c) {
    acCoupling[c] = std::make_unique<cHoldRelay>(ChannelTimer(c), kandor_relays::kAcSettle,
                                                 f.acCoupling[c], kPolarity,
                                                 Record(records, kAcCouplingKind, c));
    atten10[c] = std::make_unique<cHoldRelay>(ChannelTimer(c), kandor_relays::kAtten10Settle,
                                              f.atten10[c], kPolarity,
                                              Record(records, kAtten10Kind, c));
  }
}

sPulseRelays::sPulseRelays(const sRelayFields& f, const sCoilFields& g,
                           const sRelayRecords* records) {
  using namespace kandor_relays;
  for (int32_t c = 0; c < kChannels; ++c) {
    impSel[c] = std::make_unique<cPulseRelay>(
        ChannelTimer(c), kPulseSettle, kPulseSeconds, kImpSelPulseTimers[c], kImpSelPulseEnds[c],
        g.impSelCoil0[c], g.impSelCoil1[c], kPolarity, Record(records, kImpSelKind, c));
    // These coils lie in the relay-field block, the "Imp Sel" coils in the coil block, so the
    // constructor takes both.
    atten25[c] = std::make_unique<cPulseRelay>(
        ChannelTimer(c), kPulseSettle, kPulseSeconds, kAtten25PulseTimers[c],
        kAtten25PulseEnds[c], f.atten25Coil0[c], f.atten25Coil1[c], kPolarity,
        Record(records, kAtten25Kind, c));
  }
}

void CreateRelayRecords(uint8_t* displayWindow) {
  // A second call replaces the block, so relays made with the old records must be gone by then. A
  // null window leaves no records.
  DeleteRelayRecords();
  if (displayWindow != nullptr) g_pRelayRecords = new sRelayRecords(displayWindow);
}

void DeleteRelayRecords() {
  delete g_pRelayRecords;
  g_pRelayRecords = nullptr;
}

void CreateHoldRelays() {
  DeleteHoldRelays();
  // The record pointers are picked up here, once; records created later do not reach relays that
  // already exist.
  if (g_pRelayFields != nullptr) g_pHoldRelays = new sHoldRelays(*g_pRelayFields, g_pRelayRecords);
}

void DeleteHoldRelays() {
  delete g_pHoldRelays;
  g_pHoldRelays = nullptr;
}

void CreatePulseRelays() {
  DeletePulseRelays();
  if (g_pRelayFields != nullptr && g_pCoilFields != nullptr)
    g_pPulseRelays = new sPulseRelays(*g_pRelayFields, *g_pCoilFields, g_pRelayRecords);
}

void DeletePulseRelays() {
  // A pulse still running ends first: its callback reaches the relay.
  for (int32_t id : kandor_relays::kImpSelPulseTimers) g_ScopeTimerTable.Stop(id);
  for (int32_t id : kandor_relays::kAtten25PulseTimers) g_ScopeTimerTable.Stop(id);
  delete g_pPulseRelays;
  g_pPulseRelays = nullptr;
}

// Takes a snapshot of the relay pointers, so it has to run again whenever the hold or pulse relays
// are remade. A block that is missing gives null entries.
void CreateRelayTables() {
  DeleteRelayTables();
  g_pInputRelays = new cInputRelays;
  for (int32_t c = 0; c < kChannels; ++c) {
    cRelay* imp = g_pPulseRelays ? g_pPulseRelays->impSel[c].get() : nullptr;
    cRelay* a25 = g_pPulseRelays ? g_pPulseRelays->atten25[c].get() : nullptr;
    cRelay* a10 = g_pHoldRelays ? g_pHoldRelays->atten10[c].get() : nullptr;
    cRelay* ac = g_pHoldRelays ? g_pHoldRelays->acCoupling[c].get() : nullptr;
    gChannelRelays[c][0] = imp;
    gChannelRelays[c][1] = a25;
    gChannelRelays[c][2] = a10;
    gImpSelRelays[c] = imp;
    gAtten25Relays[c] = a25;
    gAtten10Relays[c] = a10;
    gAcCouplingRelays[c] = ac;
    for (int32_t k = 0; k < kRelaysPerChannel; ++k)
      g_pInputRelays->Add(c, kRelayNames[k], gChannelRelays[c][k]);
    // AC coupling has no column in gChannelRelays, so it is listed separately and SetChannelRelay
    // cannot reach it.
    g_pInputRelays->Add(c, kAcCouplingName, ac);
  }
}

// Only forgets the relays, which their own blocks free. Call it before those blocks are deleted,
// or the tables would hold dangling pointers.
void DeleteRelayTables() {
  for (int32_t c = 0; c < kChannels; ++c) {
    for (cRelay*& r : gChannelRelays[c]) r = nullptr;
    gImpSelRelays[c] = gAtten25Relays[c] = gAtten10Relays[c] = gAcCouplingRelays[c] = nullptr;
  }
  delete g_pInputRelays;
  g_pInputRelays = nullptr;
}

void SetChannelRelay(int32_t channel, int32_t state, int32_t which) {
  if (channel < 0 || channel >= kChannels) return;
  constexpr int32_t kAllRelays[] = {0, kRelaysPerChannel + 1};
  if (which == kAllRelays[0] || which == kAllRelays[1]) {
    for (cRelay* r : gChannelRelays[channel])
      if (r != nullptr) r->Set(state);
    return;
  }
  if (which < 1 || which > kRelaysPerChannel) return;
  if (cRelay* r = gChannelRelays[channel][which - 1]) r->Set(state);
}

int32_t GetRelayStates(const char* names[kRelayStates], int32_t states[kRelayStates]) {
  for (int32_t c = 0; c < kChannels; ++c)
    for (int32_t k = 0; k < kRelaysPerChannel; ++k) {
      // Three entries per channel: "10x Atten" of channel index 2 lands at 2 x 3 + 2 = 8. Both
      // arrays need room for kRelayStates entries.
      const int32_t i = c * kRelaysPerChannel + k;
      names[i] = kRelayNames[k];
      const cRelay* r = gChannelRelays[c][k];
      states[i] = r != nullptr ? r->GetState() : cRelay::kNotSet;
    }
  // This is the stride, not the number of entries filled.
  return kRelaysPerChannel;
}

}  // namespace Kandor
