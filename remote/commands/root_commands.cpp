// The root-level instrument commands that belong to no subsystem keyword: autoscale's answer,
// single and digitize acquisitions, sources shown or hidden, stored setups and waveforms,
// printing, the model and serial number, and the scope self-test. RUN, STOP, CDISplay and
// AUToscale press their run controls directly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/acq_events.h"
#include "core/instrument_info.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/signal_set.h"
#include "core/user_messages.h"
#include "platform/os/registry.h"
#include "remote/commands/command_params.h"
#include "remote/commands/digital_support.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/numeric_params.h"
#include "remote/commands/service_radix.h"
#include "remote/commands/setting_support.h"
#include "remote/commands/text_params.h"
#include "remote/control_handlers.h"
#include "remote/gui_execute.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/remote_support.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/acquisition_settings.h"
#include "settings/channel_sets.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/files_group.h"
#include "settings/memory_controls.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace {

constexpr uint32_t kCodeAvailable = 16, kCodeAutoscale = 32, kCodeAutoscaleVertical = 33,
                   kCodeBlank = 34, kCodeDigitize = 36, kCodeModel = 39, kCodePrint = 44,
                   kCodeRecallSetup = 45, kCodeSerial = 47, kCodeSingle = 48,
                   kCodeStoreSetup = 50, kCodeStoreWaveform = 51, kCodeView = 56,
                   kCodeSelfTest = 585, kCodeSelfTestCancel = 586,
                   kCodeAttenuatorTest = 587, kCodeDebugDialog = 686,
                   kCodeDebugControl = 703, kCodeConverterTest = 707;

// Run controls (group 43), the trigger sweep, the histogram display and the self tests.
constexpr int32_t kRunSingle = 3, kRunAutoscale = 5, kRunVerticalAutoscale = 27;
constexpr int32_t kTriggerSweep = 0, kSweepSingle = 1;
constexpr int32_t kHistogramDisplay = 0;
constexpr int32_t kSelectedSelfTest = 1;

// Source keyword values.
constexpr int32_t kFirstChannel = 0, kLastChannel = 3, kFirstDigital = 4, kLastDigital = 19,
                  kBus1 = 36, kBus2 = 37, kPod1 = 38, kPod2 = 39, kFirstMemoryKeyword = 40,
                  kLastMemory = 43, kFirstFunctionKeyword = 48, kLastFunction = 51, kHistogram = 52,
                  kAll = 55;
// In the DIGitize list the pods are 20 and 21.
constexpr int32_t kDigitizePod1 = 20, kDigitizePod2 = 21;
// A function keyword less this is its function index.
constexpr int32_t kFunctionKeywordBase = 44;
constexpr int32_t kRootCommandsFunctionCount = 4, kRootCommandsChannelCount = 4, kRootCommandsMemoryCount = 4;
constexpr int32_t kDigitalPerPod = 8;
constexpr int32_t kDigitizeSources = 10;

constexpr const char* kViewSources =
    "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,CHAN4 3,CHANNEL4 3,"
    "DIG0 4,DIGITAL0 4,DIG1 5,DIGITAL1 5,DIG2 6,DIGITAL2 6,DIG3 7,DIGITAL3 7,DIG4 8,DIGITAL4 8,"
    "DIG5 9,DIGITAL5 9,DIG6 10,DIGITAL6 10,DIG7 11,DIGITAL7 11,DIG8 12,DIGITAL8 12,"
    "DIG9 13,DIGITAL9 13,DIG10 14,DIGITAL10 14,DIG11 15,DIGITAL11 15,DIG12 16,DIGITAL12 16,"
    "DIG13 17,DIGITAL13 17,DIG14 18,DIGITAL14 18,DIG15 19,DIGITAL15 19,BUS1 36,BUS2 37,"
    "POD1 38,POD2 39,WMEM1 40,WMEMORY1 40,WMEM2 41,WMEMORY2 41,WMEM3 42,WMEMORY3 42,"
    "WMEM4 43,WMEMORY4 43,FUNC1 48,FUNCTION1 48,FUNC2 49,FUNCTION2 49,FUNC3 50,FUNCTION3 50,"
    "FUNC4 51,FUNCTION4 51,HISTogram 52,ALL 55";
constexpr const char* kDigitizeSourceWords =
    "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,CHAN4 3,CHANNEL4 3,"
    "DIG0 4,DIGITAL0 4,DIG1 5,DIGITAL1 5,DIG2 6,DIGITAL2 6,DIG3 7,DIGITAL3 7,DIG4 8,DIGITAL4 8,"
    "DIG5 9,DIGITAL5 9,DIG6 10,DIGITAL6 10,DIG7 11,DIGITAL7 11,DIG8 12,DIGITAL8 12,"
    "DIG9 13,DIGITAL9 13,DIG10 14,DIGITAL10 14,DIG11 15,DIGITAL11 15,DIG12 16,DIGITAL12 16,"
    "DIG13 17,DIGITAL13 17,DIG14 18,DIGITAL14 18,DIG15 19,DIGITAL15 19,POD1 20,POD2 21,"
    "FUNC1 48,FUNCTION1 48,FUNC2 49,FUNCTION2 49,FUNC3 50,FUNCTION3 50,FUNC4 51,FUNCTION4 51";
constexpr const char* kRootCommandsMemoryWords =
    "WMEM1 40,WMEMORY1 40,WMEM2 41,WMEMORY2 41,WMEM3 42,WMEMORY3 42,WMEM4 43,WMEMORY4 43";

// Setup registers.
constexpr int32_t kSetupRegisters = 10;
constexpr int32_t kSaveSetupKey = 3, kLoadSetupKey = 5;

// Serial numbers and the operating system's product id.
constexpr size_t kFrameSerialChars = 11;
constexpr unsigned char kDeleteChar = 0x7F;
constexpr size_t kProductIdChars = 23;
constexpr int32_t kSerialWin95 = 1;
constexpr const char kWindowsVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char kProductIdValue[] = "ProductId";
constexpr pxl_status kInvalidStringData = -21;

// Run-state messages of a digitize.
constexpr int32_t kFinishedMessage = 32, kStoppedMessage = 33;
constexpr int32_t kAcquiredAll = 0, kNotAcquired = 2;
constexpr int32_t kNoTimeLimit = -1;

// The result names of the self-test log, by result code.
constexpr const char* kResultNames[] = {"FAILED",   "PASSED",      "WARNING", "CANCELLED",
                                        "FINISHED", "IN PROGRESS", "NO_DATA"};
constexpr const char kNoTestText[] = "no test";
constexpr const char kNoTimeText[] = "time unknown";
// The parser's control codes for a query that answers nothing and a start that is refused
// (neither is reported as an error).
constexpr pxl_status kNoReply = PXL_CTL_INDEFINITE_SENT;
constexpr pxl_status kCannotStart = PXL_CTL_EMPTY_UNIT;

int32_t ValueAt(const sPxlCommand* cmd, int32_t n) {
  const sPxlParam* p = ParamAt(cmd, n);
  return p ? (IsChoice(p) ? p->choice : p->number.value.i32) : 0;
}

bool RootCommandsGiven(const sPxlCommand* cmd, int32_t n) {
  const sPxlParam* p = ParamAt(cmd, n);
  return p && p->type != PXL_PARAM_DEFAULT;
}

// ---- autoscale and single

pxl_status QueryAutoscale(sPxlParser* c, const sPxlCommand*, const char** reply) {
  if (const pxl_status s = RemotePressControl(kGroupRunActions, kRunAutoscale)) return s;
  return ReplyText(c, reply, g_AutoscaleSucceeded ? "1" : "0");
}

pxl_status AutoscaleVertical(sPxlParser*, const sPxlCommand* cmd, const char**) {
  return RemotePressControl(kGroupRunActions, kRunVerticalAutoscale + ValueAt(cmd, 0));
}

pxl_status Single(sPxlParser*, const sPxlCommand*, const char**) {
  if (const pxl_status s = RemoteSetControl(kSweepSingle, kGroupTrigger, kTriggerSweep)) return s;
  return RemotePressControl(kGroupRunActions, kRunSingle);
}

// ---- sources shown or hidden

pxl_status ShowMemory(int32_t memory, int32_t value) {
  if (const pxl_status s = RemoteSetControl(memory, kGroupFiles, kMemCtlStoreDestination)) return s;
  return RemoteSetControl(value, kGroupFiles, kMemCtlDisplay + memory);
}

int32_t FunctionGroupOf(int32_t f) {
  return FunctionGroup(f + kFirstFunctionKeyword - kFunctionKeywordBase);
}

// Channels, functions, memories and the histogram off; the digital channels stay.
pxl_status BlankAll() {
  (void)RemoteSetControl(0, kGroupHistogram, kHistogramDisplay);
  for (int32_t f = 0; f < kRootCommandsFunctionCount; ++f) (void)RemoteSetControl(0, FunctionGroupOf(f), 0);
  for (int32_t m = 0; m < kRootCommandsMemoryCount; ++m)
    (void)RemoteSetControl(0, kGroupFiles, kMemCtlDisplay + m);
  for (int32_t n = 0; n < kRootCommandsChannelCount; ++n)
    (void)RemoteSetControl(0, ChannelGroup(n), 0);
  return 0;
}

// The digital channels, pods and buses are those of a mixed-signal model.
pxl_status ShowDigitalSource(int32_t source, bool on) {
  if (RequireMixedSignal() != 0) return kIllegalParameterValue;
  if (source == kPod1 || source == kPod2) return ShowDigitalPod(source - kPod1, on);
  if (source == kBus1 || source == kBus2) return ShowDigitalBus(source - kBus1, on);
  return ShowDigitalChannel(source - kFirstDigital, on);
}

// Shows (1) or hides (0) one source.
pxl_status ShowSource(int32_t source, int32_t value) {
  const bool digital = (source >= kFirstDigital && source <= kLastDigital) || source == kBus1 ||
                       source == kBus2 || source == kPod1 || source == kPod2;
  if (digital) return ShowDigitalSource(source, value != 0);
  if (source == kHistogram) return RemoteSetControl(value, kGroupHistogram, kHistogramDisplay);
  if (source >= kFirstFunctionKeyword && source <= kLastFunction)
    return RemoteSetControl(value, FunctionGroup(source - kFunctionKeywordBase), 0);
  if (source >= kFirstMemoryKeyword && source <= kLastMemory)
    return ShowMemory(source - kFirstMemoryKeyword, value);
  if (source >= kFirstChannel && source <= kLastChannel) {
    const int32_t signal = SourceKeywordToSignal(source);
    if (signal < 0) return 0;
    return RemoteSetControl(value, ChannelGroup(signal), 0);
  }
  return kIllegalParameterValue;
}

// A quoted text is a list of digital channels ("@0:3,9").
pxl_status ShowListed(const sPxlParam* list, int32_t value) {
  if (RequireMixedSignal() != 0) return kIllegalParameterValue;
  return ShowListedDigitalChannels(ParamText(list).c_str(), value != 0);
}

bool IsList(const sPxlParam* p) { return p && p->type == PXL_PARAM_STRING; }

pxl_status Blank(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (IsList(ParamAt(cmd, 0))) return ShowListed(ParamAt(cmd, 0), 0);
  const int32_t source = ValueAt(cmd, 0);
  return source == kAll ? BlankAll() : ShowSource(source, 0);
}

// VIEW ALL is refused: nothing names what "every source" would switch on.
pxl_status View(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (IsList(ParamAt(cmd, 0))) return ShowListed(ParamAt(cmd, 0), 1);
  const int32_t source = ValueAt(cmd, 0);
  return source == kAll ? kIllegalParameterValue : ShowSource(source, 1);
}

// ---- digitize

pxl_status Digitize(sPxlParser*, const sPxlCommand* cmd, const char**) {
  std::vector<int32_t> sources;
  for (int32_t n = 0; n < kDigitizeSources && RootCommandsGiven(cmd, n); ++n)
    sources.push_back(ValueAt(cmd, n));
  for (int32_t s : sources)
    if (((s >= kFirstDigital && s <= kLastDigital) || s == kDigitizePod1 ||
         s == kDigitizePod2) &&
        !g_InstrumentInfo.IsMixedSignal())
      return kIllegalParameterValue;
  if (g_AcqRunning) PauseAcquisition();
  if (!sources.empty()) {
    sSignalSet channels(kRootCommandsChannelCount);
    sSignalSet digital(kLastDigital + 1);
    for (int32_t s : sources) {
      if (s >= kFirstChannel && s <= kLastChannel) channels.Add(s);
      if (s >= kFirstDigital && s <= kLastDigital) digital.Add(s);
      if (s == kDigitizePod1 || s == kDigitizePod2)
        for (int32_t d = 0; d < kDigitalPerPod; ++d)
          digital.Add(kFirstDigital + (s - kDigitizePod1) * kDigitalPerPod + d);
    }
    SetChannelsDisplayed(channels, 0);
    if (g_InstrumentInfo.IsMixedSignal()) SetDigitalChannelsDisplayed(digital, 0);
    for (int32_t f = 0; f < kRootCommandsFunctionCount; ++f) {
      bool listed = false;
      for (int32_t s : sources) listed = listed || s == kFirstFunctionKeyword + f;
      (void)RemoteSetControl(listed ? 1 : 0, FunctionGroupOf(f), 0);
    }
  }
  // Without an acquisition thread nothing can be acquired: the pass would only wait out its bound.
  const int32_t result = g_AcqResumeEvent ? RunWholeDigitize(kNoTimeLimit) : kNotAcquired;
  cInstrumentCommandNeighbours& n = InstrumentCommandNeighbours();
  n.ShowRunStateMessage(result == kAcquiredAll ? kFinishedMessage : kStoppedMessage);
  // The record is taken: the acquisition-done event, as at the end of a run's or a single's record.
  if (result == kAcquiredAll) ReportAcqDoneEvent();
  // A single acquisition armed before is ended by the digitize's record.
  if (g_SingleArmed.exchange(0) != 0) NoteSingleAcquisitionEnded();
  // The digitized record stays what the instrument shows and sends: a run it interrupted is not
  // taken up again by the next commit.
  if (GetRunState() != 0) {
    SetRunState(0);
    n.ShowRunStopState(0);
  }
  return 0;
}

// ---- setups and waveforms

int32_t RegisterOf(const sPxlCommand* cmd) { return ValueAt(cmd, 0); }

pxl_status RootCommandsStoreSetup(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (const pxl_status s = RemoteSetControl(RegisterOf(cmd), kGroupUtilities, kSetupCtlSelectedSlot))
    return s;
  return RemotePressControl(kGroupUtilities, kSaveSetupKey);
}

pxl_status RecallSetupRegister(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t n = RegisterOf(cmd);
  if (n < 0 || n >= kSetupRegisters) return kIllegalParameterValue;
  if (const pxl_status s = RemoteSetControl(n, kGroupUtilities, kSetupCtlSelectedSlot)) return s;
  return RemotePressControl(kGroupUtilities, kLoadSetupKey);
}

constexpr int32_t kNotAMemoryMessage = 25;

pxl_status StoreWaveform(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t destination = ValueAt(cmd, 1);
  if (destination < kFirstMemoryKeyword || destination > kLastMemory) {
    ShowUserMessage(kNotAMemoryMessage);
    return kIllegalParameterValue;
  }
  const int32_t memory = destination - kFirstMemoryKeyword;
  if (const pxl_status s = RemoteSetControl(memory, kGroupFiles, kMemCtlStoreDestination))
    return s;
  const int32_t signal = SourceIndexToSignalId(ValueAt(cmd, 0));
  if (const pxl_status s = RemoteSetControl(signal, kGroupFiles, kMemCtlSaveSource)) return s;
  UpdateControls(0, kEveryControlGroup);
  FilesGroupNeighbours().StoreToMemory(GetControlInt(kGroupFiles, kMemCtlStoreRange), signal,
                                       memory);
  return 0;
}

// ---- housekeeping

pxl_status Print(sPxlParser*, const sPxlCommand*, const char**) {
  InstrumentCommandNeighbours().Print();
  return 0;
}

pxl_status QueryModel(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply, g_InstrumentInfo.GetModelName(true));
}

// The serial number is a field of the comma-separated identity (*IDN?): a comma would split it,
// and a control character (a line end among them) would cut the reply short.
bool FitsTheIdentity(const std::string& serial) {
  return std::none_of(serial.begin(), serial.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == ',' || c < ' ' || c == kDeleteChar;
  });
}

pxl_status SetSerial(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const bool windows =
      RootCommandsGiven(cmd, 1) && IsChoice(ParamAt(cmd, 0)) && ValueAt(cmd, 0) == kSerialWin95;
  std::string text = ParamText(ParamAt(cmd, RootCommandsGiven(cmd, 1) ? 1 : 0));
  if (!windows) {
    if (text.size() > kFrameSerialChars) text.resize(kFrameSerialChars);
    if (!FitsTheIdentity(text)) return kIllegalParameterValue;
    g_InstrumentInfo.SaveSerialNumber(text.c_str());
    return 0;
  }
  if (text.size() > kProductIdChars) text.resize(kProductIdChars);
  plat::reg::Key key;
  if (plat::reg::Key::Create(plat::reg::Hive::LocalMachine, kWindowsVersionKey, KEY_SET_VALUE,
                             &key) != 0 ||
      key.SetString(kProductIdValue, text) != 0)
    return kInvalidStringData;
  return 0;
}

pxl_status QuerySerial(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  if (!(RootCommandsGiven(cmd, 0) && ValueAt(cmd, 0) == kSerialWin95))
    return ReplyText(c, reply, g_InstrumentInfo.GetSerialNumber());
  plat::reg::Key key;
  std::string id;
  if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kWindowsVersionKey, KEY_QUERY_VALUE,
                           &key) != 0 ||
      key.GetString(kProductIdValue, &id) != 0)
    return kInvalidStringData;
  if (id.size() > kProductIdChars) id.resize(kProductIdChars);
  return ReplyText(c, reply, id.c_str());
}

// ---- available hardware

constexpr int32_t kAvailableChannels = 0, kAvailableEdgeTriggers = 1;
constexpr int32_t kInputsPerSlice = 4;

// "channel 1a" .. "channel 4d", or "trigger 1a" .. "trigger 4d", of item `i`.
std::string HardwareItemName(const char* kind, int32_t i) {
  return std::string(kind) + " " + static_cast<char>('1' + i % kInputsPerSlice) +
         static_cast<char>('a' + i / kInputsPerSlice);
}

pxl_status QueryAvailable(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const sHardwareItems items = InstrumentCommandNeighbours().AvailableHardwareItems();
  const int32_t kind = ValueAt(cmd, 0);
  const uint32_t set = kind == kAvailableChannels       ? items.channels
                       : kind == kAvailableEdgeTriggers ? items.edgeTriggers
                                                        : items.logicTriggers;
  std::string text;
  for (int32_t i = 0; i < kHardwareItems; ++i) {
    if (!(set >> i & 1u)) continue;
    const bool trigger = kind != kAvailableChannels && (items.triggerItems >> i & 1u);
    if (!text.empty()) text += ",";
    text += "\"" + HardwareItemName(trigger ? "trigger" : "channel", i) + "\"";
  }
  return ReplyText(c, reply, text.c_str());
}

// ---- self test

pxl_status StartSelfTest(sPxlParser*, const sPxlCommand*, const char**) {
  cInstrumentCommandNeighbours& n = InstrumentCommandNeighbours();
  n.CloseAllDialogs();
  n.SetSelfTestRepeat(0);
  int32_t test = 0;
  if (!n.MayStartSelfTest(&test)) return kCannotStart;
  if (const pxl_status s = RemoteSetControl(test, kGroupSelfTest, kSelectedSelfTest)) return s;
  n.RunSelectedSelfTest();
  return 0;
}

pxl_status QuerySelfTest(sPxlParser* c, const sPxlCommand*, const char** reply) {
  sSelfTestResult result;
  if (!InstrumentCommandNeighbours().LastSelfTestResult(&result)) return kNoReply;
  const int32_t count = static_cast<int32_t>(std::size(kResultNames));
  const char* name = result.code >= 0 && result.code < count ? kResultNames[result.code] : "";
  const std::string text = (result.test.empty() ? kNoTestText : result.test) + "," + name + "," +
                           (result.time.empty() ? kNoTimeText : result.time);
  return ReplyText(c, reply, text.c_str());
}

// The attenuator test: its source and value, the run press, and the results' largest values.
constexpr int32_t kAttenuatorRun = 10, kAttenuatorSource = 11, kAttenuatorValue = 13;
constexpr int32_t kAttenuatorExternal = 4, kAttenuatorAll = 5, kAttenuatorMax = 6;
// The external input's results are in row 3.
constexpr int32_t kExternalResultRow = 3;
constexpr const char* kAttenuatorSources =
    "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,CHAN4 3,CHANNEL4 3,EXTernal 4,"
    "ALL 5,MAX 6";
constexpr const char* kAttenuatorInputNames[] = {"CHANnel1", "CHANnel2", "CHANnel3", "CHANnel4",
                                                 "EXTernal"};

// Only a board with the test, in service mode; elsewhere the command does nothing.
pxl_status SetAttenuatorTest(sPxlParser*, const sPxlCommand* cmd, const char**) {
  if (!InstrumentCommandNeighbours().HasAttenuatorTest() || !g_CmdSwitches.serviceMode) return 0;
  const int32_t source = RootCommandsGiven(cmd, 0) ? ValueAt(cmd, 0) : kAttenuatorAll;
  const int32_t value = RootCommandsGiven(cmd, 1) ? ValueAt(cmd, 1) : 0;
  if (const pxl_status s = RemoteSetControl(source, kGroupSelfTest, kAttenuatorSource)) return s;
  if (const pxl_status s = RemoteSetControl(value, kGroupSelfTest, kAttenuatorValue)) return s;
  return RemotePressControl(kGroupSelfTest, kAttenuatorRun);
}

bool AttenuatorInputInstalled(int32_t input) {
  if (input == kAttenuatorExternal) return g_InstrumentInfo.HasExtTriggerChannel();
  return input < (g_InstrumentInfo.IsTwoChannel() ? 2 : g_InstrumentInfo.GetAnalogChannelCount());
}

pxl_status QueryAttenuatorTest(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  BeginQueryReply(reply, c);
  sAttenuatorTestResults results;
  if (!InstrumentCommandNeighbours().AttenuatorTestResults(&results)) return 0;
  const int32_t source = RootCommandsGiven(cmd, 0) ? ValueAt(cmd, 0) : kAttenuatorAll;
  const bool channelMissing = source < kAttenuatorExternal && !AttenuatorInputInstalled(source);
  const bool externalMissing = source == kAttenuatorExternal && g_InstrumentInfo.IsFourChannel();
  if (channelMissing || externalMissing) return kIllegalParameterValue;
  bool first = true;
  for (int32_t input = 0; input <= kAttenuatorExternal; ++input) {
    const bool selected = source == input || source == kAttenuatorAll;
    if (!selected || source == kAttenuatorMax || !AttenuatorInputInstalled(input)) continue;
    const std::vector<uint32_t>& row =
        results.rows[input == kAttenuatorExternal ? kExternalResultRow : input];
    if (!first) AppendToReply(c, ",");
    first = false;
    AppendResponseKeyword(c, kAttenuatorInputNames[input]);
    AppendToReply(c, ",");
    AppendToReply(c, std::to_string(row.empty() ? 0 : *std::max_element(row.begin(), row.end()))
                         .c_str());
  }
  return 0;
}

pxl_status CancelSelfTest(sPxlParser*, const sPxlCommand*, const char**) {
  cInstrumentCommandNeighbours& n = InstrumentCommandNeighbours();
  if (n.IsSelfTestRunActive()) {
    RequestSelfTestCancel();
    n.CancelSelfTest();
  }
  return 0;
}

// The converter chips' report: chips 0-3; a board without the chip refuses it as well.
constexpr int32_t kConverterChips = 4;

pxl_status QueryConverterTest(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t chip = ValueAt(cmd, 0);
  if (chip < 0 || chip >= kConverterChips) return PXL_ERR_OUT_OF_RANGE;
  bool passed = false;
  if (!InstrumentCommandNeighbours().RunConverterChipReport(chip, &passed))
    return PXL_ERR_OUT_OF_RANGE;
  return ReplyText(c, reply, passed ? "Ostrel Test OK" : "Failed BIST or Reg Test");
}

}  // namespace

// The main view's dialogs by their keyword's number; a number the view's table does not hold is
// out of range (nothing opens).
constexpr const char* kDialogWords =
    "NONE 0,ACQuire 1,DRAWing 2,DLAYout 3,GRATicule 4,MARKers 5,DMEAS 6,FFT_PEAK 7,MATH 8,"
    "HISTogram 9,MASKTEST 10,FUNCTION1 11,FUNC1 11,FUNCTION2 12,FUNC2 12,FUNCTION3 13,FUNC3 13,"
    "FUNCTION4 14,FUNC4 14,UTILITY 15,RINTerface 16,UPGrade 17,CREDits 18,DEBug 19,WMEMories 20,"
    "MEMORY1 21,MEM1 21,MEMORY2 22,MEM2 22,MEMORY3 23,MEM3 23,MEMORY4 24,MEM4 24,VERTical 25,"
    "CHANNEL1 26,CHAN1 26,CHANNEL2 27,CHAN2 27,CHANNEL3 28,CHAN3 28,CHANNEL4 29,CHAN4 29,"
    "DIGITAL 30,PLACETAB 31,THRESHOLDTAB 32,POD1TAB 33,POD2TAB 34,BUS1TAB 35,BUS2TAB 36,"
    "HORizontal 37,TRIGger 38,ETRIG 39,USER 40,VOICe 41,EYE_DEF 42,UTILities 43,ALL 44";

// The keywords' numbers are not the view's: its dialog table has no "DLAYout" and no pod tabs,
// so from GRATicule on its index runs behind. Each keyword opens the view's dialog it names:
// DLAYout the display dialog, the pod tabs the digital dialog, UTILities the utility dialog;
// NONE (0) and ALL (44) keep their own meaning.
constexpr int32_t kViewDialogOfKeyword[] = {
    0,  1,  2,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 29, 29, 32, 33, 34, 35, 36, 37, 38, 39, 14, 44};
constexpr int32_t kDialogKeywordCount =
    static_cast<int32_t>(sizeof kViewDialogOfKeyword / sizeof kViewDialogOfKeyword[0]);

pxl_status OpenDialogByNumber(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t keyword = ValueAt(cmd, 0);
  if (keyword < 0 || keyword >= kDialogKeywordCount) return PXL_ERR_OUT_OF_RANGE;
  return InstrumentCommandNeighbours().RunDialogCommand(kViewDialogOfKeyword[keyword])
             ? 0
             : PXL_ERR_OUT_OF_RANGE;
}

// Sets any control by (group, id) as its kind takes a value: a Momentary control is pressed (the
// value unused), a choice and an integer control take the value cut to a whole number, a double
// or float control the value in its own type; a text control is left as it is. A control that does
// not exist is a settings conflict.
pxl_status SetAnyControl(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t group = ValueAt(cmd, 0), id = ValueAt(cmd, 1);
  const sControl* control = FindControl(group, id);
  if (!control) return SettingsConflict();
  if (IsMomentary(control)) return RemotePressControl(group, id);
  const bool whole = IsOneOfN(control) || IsContinuousInt(control) || IsContinuousUInt(control);
  if (!whole && !IsContinuousDouble(control) && !IsContinuousFloat(control)) return 0;
  double value = 0;
  if (const pxl_status s = NumberParamValue(ParamAt(cmd, 2), group, id, &value)) return s;
  if (!whole) return SetControlNumber(value, group, id);
  const double cut = std::trunc(value);
  if (!(cut >= INT32_MIN && cut <= INT32_MAX)) return PXL_ERR_OUT_OF_RANGE;
  return RemoteSetControl(static_cast<int32_t>(cut), group, id);
}

std::span<const sCommandHandler> RootHandlers() {
  static const ParamList kNone = nullptr;
  // The cancel reaches a self test that another session's *TST? runs on the GUI thread.
  RunOnSessionThread(kCodeSelfTestCancel);
  static const ParamList kView = MakeParams({{kParamStringOrChoice, kViewSources}});
  static const ParamList kRegister =
      MakeParams({{kParamIntOrChoice,
                   "SET0 0,SETUP0 0,SET1 1,SETUP1 1,SET2 2,SETUP2 2,SET3 3,SETUP3 3,SET4 4,"
                   "SETUP4 4,SET5 5,SETUP5 5,SET6 6,SETUP6 6,SET7 7,SETUP7 7,SET8 8,SETUP8 8,"
                   "SET9 9,SETUP9 9"}});
  static const sParamSpec kOptionalSource = {kParamChoice, kDigitizeSourceWords, true};
  static const sCommandHandler kHandlers[] = {
      {kCodeAutoscale, nullptr, QueryAutoscale, kNone, kNone},
      {kCodeAutoscaleVertical, AutoscaleVertical, nullptr,
       MakeParams({{kParamChoice,
                    "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,"
                    "CHAN4 3,CHANNEL4 3"}})},
      {kCodeSingle, Single, nullptr, kNone},
      {kCodeDebugDialog, OpenDialogByNumber, HeaderOnlyReply,  // nothing to say but the header
       MakeParams({{kParamIntOrChoice, kDialogWords}}), kNone},
      {kCodeConverterTest, nullptr, QueryConverterTest, kNone, MakeParams({{kParamInt}})},
      {kCodeDebugControl, SetAnyControl, nullptr,
       MakeParams({{kParamInt}, {kParamInt}, {kParamNumber}})},
      {kCodeBlank, Blank, nullptr, kView},
      {kCodeView, View, nullptr, kView},
      {kCodeDigitize, Digitize, nullptr,
       MakeParams({kOptionalSource, kOptionalSource, kOptionalSource, kOptionalSource,
                   kOptionalSource, kOptionalSource, kOptionalSource, kOptionalSource,
                   kOptionalSource, kOptionalSource})},
      {kCodeStoreSetup, RootCommandsStoreSetup, nullptr, kRegister},
      {kCodeRecallSetup, RecallSetupRegister, nullptr, kRegister},
      {kCodeStoreWaveform, StoreWaveform, nullptr,
       MakeParams({{kParamChoice,
                    "CHAN1 0,CHANNEL1 0,CHAN2 1,CHANNEL2 1,CHAN3 2,CHANNEL3 2,CHAN4 3,CHANNEL4 3,"
                    "WMEM1 40,WMEMORY1 40,WMEM2 41,WMEMORY2 41,WMEM3 42,WMEMORY3 42,WMEM4 43,"
                    "WMEMORY4 43,FUNC1 48,FUNCTION1 48,FUNC2 49,FUNCTION2 49,FUNC3 50,"
                    "FUNCTION3 50,FUNC4 51,FUNCTION4 51"},
                   {kParamChoice, kRootCommandsMemoryWords}})},
      {kCodePrint, Print, nullptr, kNone},
      {kCodeModel, nullptr, QueryModel, kNone, kNone},
      {kCodeSerial, SetSerial, QuerySerial,
       MakeParams({{kParamStringOrChoice, "FRAMe 0,WIN95 1"}, {kParamString, nullptr, true}}),
       MakeParams({{kParamChoice, "FRAMe 0,WIN95 1", true}})},
      {kCodeAvailable, nullptr, QueryAvailable, kNone,
       MakeParams({{kParamChoice, "CHANnels 0,ETRiggers 1,LTRiggers 2"}})},
      {kCodeSelfTest, StartSelfTest, QuerySelfTest, kNone, kNone},
      {kCodeSelfTestCancel, CancelSelfTest, nullptr, kNone},
      {kCodeAttenuatorTest, SetAttenuatorTest, QueryAttenuatorTest,
       MakeParams({{kParamChoice, kAttenuatorSources, true}, {kParamInt, nullptr, true}}),
       MakeParams({{kParamChoice, kAttenuatorSources, true}})},
  };
  return kHandlers;
}
