// The Kandor front-end relays, four per channel: the "Imp Sel" (50-ohm termination) and
// "25x Atten" latching relays, pulsed through two coil fields each, and the AC coupling and
// "10x Atten" relays held through one field each. Every relay follows its state (polarity 1),
// settles its channel's timer and counts its switches in an actuation record of the display
// board's NVRAM (record 4 x kind + channel: kind 0 "25x Atten", 1 "Imp Sel", 2 AC coupling,
// 3 "10x Atten").
#pragma once
#include <cstdint>
#include <memory>

#include "acquisition/relay.h"
#include "acquisition/relay_actuations.h"
#include "families/kandor/kandor_regs.h"

class cMonolNvRamStream;

namespace Kandor {

constexpr int32_t kRelayKinds = 4;
enum eRelayKind : int32_t { kAtten25Kind = 0, kImpSelKind = 1, kAcCouplingKind = 2, kAtten10Kind = 3 };
constexpr int32_t kRelayRecords = kRelayKinds * kChannels;
// The actuation records in the display board's window: 16 bytes each from this offset.
constexpr uint32_t kRelayRecordStart = 0x8C0050;
constexpr uint32_t kRelayRecordBytes = 16;
// Relays per channel in the lookup table: "Imp Sel", "25x Atten", "10x Atten" (numbers 1-3).
constexpr int32_t kRelaysPerChannel = 3;
constexpr int32_t kRelayStates = kRelaysPerChannel * kChannels;
extern const char* const kRelayNames[kRelaysPerChannel];
extern const char kAcCouplingName[];

struct sRelayRecords {
  explicit sRelayRecords(uint8_t* displayWindow);
  ~sRelayRecords();
  cMonolNvRamStream* record[kRelayRecords] = {};
  cMonolNvRamStream* For(int32_t kind, int32_t channel) const {
    return record[kind * kChannels + channel];
  }
};

struct sHoldRelays {
  sHoldRelays(const sRelayFields& fields, const sRelayRecords* records);
  std::unique_ptr<cHoldRelay> acCoupling[kChannels];
  std::unique_ptr<cHoldRelay> atten10[kChannels];
};

struct sPulseRelays {
  sPulseRelays(const sRelayFields& fields, const sCoilFields& coils, const sRelayRecords* records);
  std::unique_ptr<cPulseRelay> impSel[kChannels];
  std::unique_ptr<cPulseRelay> atten25[kChannels];
};

inline sRelayRecords* g_pRelayRecords = nullptr;
inline sHoldRelays* g_pHoldRelays = nullptr;
inline sPulseRelays* g_pPulseRelays = nullptr;
// Per channel the "Imp Sel", "25x Atten" and "10x Atten" relays (null before the table is made).
inline cRelay* gChannelRelays[kChannels][kRelaysPerChannel] = {};
// The relays by kind, indexed by channel, for the front-end driver.
inline cRelay* gImpSelRelays[kChannels] = {};
inline cRelay* gAtten25Relays[kChannels] = {};
inline cRelay* gAtten10Relays[kChannels] = {};
inline cRelay* gAcCouplingRelays[kChannels] = {};
// Every relay listed by input, for the actuation counts.
inline cInputRelays* g_pInputRelays = nullptr;

void CreateRelayRecords(uint8_t* displayWindow);
void DeleteRelayRecords();
// The hold relays need the relay fields, the pulse relays the coil fields too.
void CreateHoldRelays();
void DeleteHoldRelays();
void CreatePulseRelays();
void DeletePulseRelays();
void CreateRelayTables();
void DeleteRelayTables();

// Relay `which` (1-3) of the channel (0-3) to the state; 0 or 4 sets all three. Other channels
// and relay numbers are ignored.
void SetChannelRelay(int32_t channel, int32_t state, int32_t which);
// For channels 1 to 4 in turn the "Imp Sel", "25x Atten" and "10x Atten" relays' names and
// states (kNotSet for a relay not made); answers the relays per channel.
int32_t GetRelayStates(const char* names[kRelayStates], int32_t states[kRelayStates]);

}  // namespace Kandor
