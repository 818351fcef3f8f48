#include "remote/source_mappers.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "core/instrument_info.h"
#include "core/signal_set.h"
#include "core/user_messages.h"
#include "settings/channel_sets.h"
#include "signals/constant_sets.h"

namespace {

constexpr int32_t kNoInput = -2;
constexpr int32_t kNotUsable = -1;
constexpr int32_t kNoSignal = -1;

// Source keyword -> candidate signal of the trigger mappers: k for 0-37, 39 for entry 38.
constexpr size_t kSourceSignalEntries = 39;
constexpr std::array<int32_t, kSourceSignalEntries> MakeSourceSignals() {
  std::array<int32_t, kSourceSignalEntries> t{};
  for (size_t k = 0; k < kSourceSignalEntries; ++k) t[k] = static_cast<int32_t>(k);
  t[38] = 39;
  return t;
}
constexpr auto kSourceSignals = MakeSourceSignals();

// Source keyword -> channel or function number: 0-23 themselves, 24-27 and 28-31 the four
// channels, 32-63 four runs of 0-7, 64-99 nine runs of 4-7.
constexpr size_t kSourceGroupEntries = 100;
constexpr std::array<int8_t, kSourceGroupEntries> MakeSourceGroups() {
  std::array<int8_t, kSourceGroupEntries> t{};
  for (size_t k = 0; k < 24; ++k) t[k] = static_cast<int8_t>(k);
  for (size_t k = 24; k < 32; ++k) t[k] = static_cast<int8_t>((k - 24) % 4);
  for (size_t k = 32; k < 64; ++k) t[k] = static_cast<int8_t>((k - 32) % 8);
  for (size_t k = 64; k < kSourceGroupEntries; ++k) t[k] = static_cast<int8_t>(4 + (k - 64) % 4);
  return t;
}
constexpr auto kSourceGroups = MakeSourceGroups();

// Source keyword -> file kind: waveforms, except the setup keywords 53-69.
constexpr size_t kSourceFileKindEntries = 73;
constexpr std::array<int32_t, kSourceFileKindEntries> MakeFileKinds() {
  std::array<int32_t, kSourceFileKindEntries> t{};
  for (size_t k = 0; k < kSourceFileKindEntries; ++k)
    t[k] = k >= 53 && k <= 69 ? kSourceFileSetup : kSourceFileWaveform;
  return t;
}
constexpr auto kFileKinds = MakeFileKinds();

// The sets the mappers test: the signals that can acquire, the inputs that exist as connectors,
// the sources the edge trigger can use, and those the trigger set-up offers.
const sSignalSet& InstalledSignals() { return g_InstalledChannels; }
const sSignalSet& Inputs() { return g_PresentInputs; }
const sSignalSet& TriggerSources() { return g_TriggerCapableSources; }
const sSignalSet& TriggerDialogSources() { return g_ActiveInputs; }

int32_t Refuse(int32_t message, int32_t result) {
  ShowUserMessage(message);
  return result;
}

enum class eTriggerTest { kEdge, kDialog, kAny };

// The steps the trigger mappers share, then the test of the mapper's own set.
int32_t TriggerSource(int32_t index, eTriggerTest test) {
  if ((index == kExternalSourceKeyword && g_InstrumentInfo.IsFourChannel()) ||
      ((index == 2 || index == 3) && g_InstrumentInfo.IsTwoChannel()))
    return Refuse(kNoSuchSourceMessage, kNoInput);
  if (index == kExternalSourceKeyword) index = 3;
  // A keyword outside the table names no input of this instrument.
  if (index < 0 || static_cast<size_t>(index) >= kSourceSignalEntries)
    return Refuse(kNoSuchSourceMessage, kNoInput);
  const int32_t candidate = test == eTriggerTest::kAny ? index : kSourceSignals[index];
  if (candidate < kFirstBus && !Inputs().Contains(candidate) &&
      !InstalledSignals().Contains(candidate))
    ShowUserMessage(kNoSuchSourceMessage);
  bool ok = false;
  switch (test) {
    case eTriggerTest::kEdge:
      // The edge trigger's sources: the trigger sources, the auxiliary input and the line.
      ok = TriggerSources().Contains(candidate) || candidate == kAuxiliarySourceKeyword ||
           candidate == kLineSourceKeyword;
      break;
    case eTriggerTest::kDialog:
      ok = TriggerDialogSources().Contains(candidate);
      break;
    case eTriggerTest::kAny:
      ok = Inputs().Contains(candidate) || TriggerSources().Contains(candidate);
      break;
  }
  return ok ? candidate : Refuse(kNotATriggerSourceMessage, kNotUsable);
}

}  // namespace

int32_t SourceKeywordToSignal(int32_t index) {
  const int32_t candidate = SourceGroupIndex(index);
  if (candidate >= 0 && InstalledSignals().Contains(candidate)) return candidate;
  return Refuse(kNoSuchSourceMessage,
                candidate >= 0 && Inputs().Contains(candidate) ? kNotUsable : kNoInput);
}

int32_t TriggerSourceToSignal(int32_t index) { return TriggerSource(index, eTriggerTest::kEdge); }

int32_t TriggerSourceToSignalAlt(int32_t index) {
  return TriggerSource(index, eTriggerTest::kDialog);
}

int32_t AnySourceToSignal(int32_t index) { return TriggerSource(index, eTriggerTest::kAny); }

int32_t SourceIndexToSignalId(int32_t index) {
  if (index < 0) return kNoSignal;
  if (index < kFirstMemory) return SourceGroupIndex(index);
  // The memories and the functions sit at the positions of their keyword values; the histogram
  // and the colour-grade database at theirs.
  if (index < kFirstFunction + kFunctionCount) return index;
  if (index == kHistogramSignal || index == kDatabaseSignal) return index;
  return kNoSignal;
}

const char* SignalSourceKeyword(int32_t signal) {
  // By signal id: the channels, the digital channels, the auxiliary and line trigger inputs, the
  // external input, the memories, the analysis signals, the functions, the histogram and the
  // colour-grade database.
  static constexpr const char* kChannels[] = {"CHANnel1", "CHANnel2", "CHANnel3", "CHANnel4"};
  static constexpr const char* kDigital[] = {
      "DIGital0",  "DIGital1",  "DIGital2",  "DIGital3",  "DIGital4",  "DIGital5",  "DIGital6",
      "DIGital7",  "DIGital8",  "DIGital9",  "DIGital10", "DIGital11", "DIGital12", "DIGital13",
      "DIGital14", "DIGital15", "DIGital16", "DIGital17", "DIGital18", "DIGital19", "DIGital20",
      "DIGital21", "DIGital22", "DIGital23", "DIGital24", "DIGital25", "DIGital26", "DIGital27",
      "DIGital28", "DIGital29", "DIGital30", "DIGital31"};
  static constexpr const char* kFromMemories[] = {
      "WMEMory1", "WMEMory2",  "WMEMory3",  "WMEMory4",  "CLOCk",     "NOTUSED",   "MTRend",
      "MSPectrum", "FUNCtion1", "FUNCtion2", "FUNCtion3", "FUNCtion4", "HISTogram", "CGRade"};
  constexpr int32_t kNoSource = -1;
  constexpr int32_t kFirstDigital = 4;
  if (signal == kNoSource) return "NONE";
  constexpr int32_t kFourthChannel = 3;
  if (signal >= 0 && signal < static_cast<int32_t>(std::size(kChannels))) {
    if (signal == kFourthChannel && g_InstrumentInfo.HasExtTriggerChannel()) return "EXTernal";
    return kChannels[signal];
  }
  if (signal >= kFirstDigital && signal < kFirstDigital + static_cast<int32_t>(std::size(kDigital)))
    return kDigital[signal - kFirstDigital];
  if (signal == kAuxiliarySourceKeyword) return "AUXiliary";
  if (signal == kLineSourceKeyword) return "LINE";
  if (signal == kExternalSourceKeyword) return "EXTernal";
  if (signal >= kFirstMemory && signal < kFirstMemory + static_cast<int32_t>(std::size(kFromMemories)))
    return kFromMemories[signal - kFirstMemory];
  return nullptr;
}

int32_t SourceGroupIndex(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= kSourceGroupEntries) return kNoSignal;
  return kSourceGroups[static_cast<size_t>(index)];
}

int32_t SourceFileKind(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= kSourceFileKindEntries) return 0;
  return kFileKinds[static_cast<size_t>(index)];
}
