// The service tree's Ostrel converter chip operations that go through the chip and its
// calibration manager (:DEBug:OSTrel LOAD, STORe, EFFbits?, DEBEFF, SLICetest?, POWer, CAL? and
// the same file operations under :DEBug:PELlow), and the Tolvi front end's manual gain and peaking
// (:DEBug:TOLVI:OSET?, PSET): the chip or channel number is checked here (outside 0-3 nothing
// changes; OSET? answers 0), a file name must lie in the user's folders, and the chips are reached
// through the application (cInstrumentCommandNeighbours).
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/file_utils.h"
#include "remote/commands/command_params.h"
#include "remote/commands/instrument_handlers.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/service_radix.h"
#include "remote/commands/setting_support.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"

namespace service_ostrel_commands {

// Checks the arguments of a command, hands them to the application as plain values and turns its
// answer into a status or a short text. ChipOf vets the chip or channel number, and a false result
// from the application becomes PXL_ERR_ILLEGAL_VALUE. The queries are not passive reads: they run
// a measurement, a test, a calibration or a gain setting at the moment they are asked. Manual gain
// and peaking accept a bad channel quietly, where the chip commands report an error.
constexpr uint32_t kCodeLoad = 704, kCodeStore = 705, kCodeBits = 714, kCodeDebugBits = 715,
                   kCodeSliceTest = 716, kCodePower = 713, kCodeCal = 717, kCodePellowLoad = 750,
                   kCodePellowStore = 751, kCodeManualGain = 752, kCodePeaking = 753;
constexpr int32_t kChips = 4;
// Enough for any finite float printed with "%f": a sign, 39 digits, the point and six decimals
// make 47 characters, and the terminator makes 48.
constexpr size_t kNumberText = 48;

// The chip parameter (0-3), or -1.
int32_t ChipOf(const sPxlCommand* cmd) {
  // An omitted parameter and a number out of range both end as -1, so callers need one test only:
  // 3 stays 3, while 4 becomes -1.
  const sPxlParam* p = ParamAt(cmd, 0);
  const int32_t chip = ParamGiven(p) ? p->number.value.i32 : -1;
  return chip >= 0 && chip < kChips ? chip : -1;
}
double FrequencyOf(const sPxlCommand* cmd) {
  const sPxlParam* p = ParamAt(cmd, 1);
  // Reads the double member because kChipFrequency declares this parameter as kParamNumber, unlike
  // the integer parameters, which are read from i32. An omitted frequency counts as 0.
  return ParamGiven(p) ? p->number.value.d : 0;
}

// The converter chip's registers (the Ostrel rows), or the input's front-end chip's (the Pellow
// rows).
template <bool kStore, bool kFrontEnd = false>
pxl_status RegisterFile(sPxlParser*, const sPxlCommand* cmd, const char**) {
  // Both template flags are fixed by the table row: the first picks store or load, the second the
  // front-end chip or the converter chip.
  const int32_t chip = ChipOf(cmd);
  const sPxlParam* name = ParamAt(cmd, 1);
  if (chip < 0 || !name || name->type != PXL_PARAM_STRING) return PXL_ERR_ILLEGAL_VALUE;
  // The name is taken by its length and not up to a terminator. A null text becomes an empty name,
  // which the next line refuses.
  const std::string file(name->text ? name->text : "", name->text ? name->length : 0);
  // The path has to pass before the application is called, since a store would otherwise already
  // have been asked to write the file.
  if (file.empty() || CheckPathAllowed(file) != 0) return PXL_ERR_ILLEGAL_VALUE;
  cInstrumentCommandNeighbours& n = InstrumentCommandNeighbours();
  const bool done = kFrontEnd ? (kStore ? n.StoreFrontEndRegisters(chip, file)
                                        : n.LoadFrontEndRegisters(chip, file))
                   : kStore ? n.StoreConverterRegisters(chip, file)
                            : n.LoadConverterRegisters(chip, file);
  return done ? 0 : PXL_ERR_ILLEGAL_VALUE;
}

pxl_status QueryBits(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t chip = ChipOf(cmd);
  float bits = 0;
  // The order of the two tests matters: for chip -1 the measurement is never started.
  if (chip < 0 ||
      !InstrumentCommandNeighbours().MeasureConverterBits(chip, FrequencyOf(cmd), &bits))
    return PXL_ERR_ILLEGAL_VALUE;
  char text[kNumberText];
  // Six decimals are always printed, so 7.5 bits answers "7.500000".
  std::snprintf(text, sizeof text, "%f", static_cast<double>(bits));
  return ReplyText(c, reply, text);
}

// Takes the same chip and frequency as QueryBits but has no text to answer, so it is a set
// command.
pxl_status DebugBits(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t chip = ChipOf(cmd);
  if (chip < 0 || !InstrumentCommandNeighbours().DebugConverterBits(chip, FrequencyOf(cmd)))
    return PXL_ERR_ILLEGAL_VALUE;
  return 0;
}

pxl_status QuerySliceTest(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t chip = ChipOf(cmd);
  bool passed = false;
  // Two kinds of failure are kept apart: a test that could not be run is an error status, while
  // one that ran and did not pass is a normal reply with the failing text.
  if (chip < 0 || !InstrumentCommandNeighbours().RunConverterSliceTest(chip, &passed))
    return PXL_ERR_ILLEGAL_VALUE;
  return ReplyText(c, reply, passed ? "Slice Test OK" : "Failed Slice Test");
}

pxl_status Power(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* flag = ParamAt(cmd, 0);
  // This number is a flag and not a chip, so it skips ChipOf and goes to the application without a
  // range check.
  if (!ParamGiven(flag)) return PXL_ERR_ILLEGAL_VALUE;
  return InstrumentCommandNeighbours().PowerConverters(flag->number.value.i32)
             ? 0
             : PXL_ERR_ILLEGAL_VALUE;
}

pxl_status QueryCal(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  const int32_t chip = ChipOf(cmd);
  bool passed = false;
  // As in the slice test, the status tells whether the calibration ran and the text whether it
  // passed.
  if (chip < 0 || !InstrumentCommandNeighbours().CalibrateConverter(chip, &passed))
    return PXL_ERR_ILLEGAL_VALUE;
  return ReplyText(c, reply, passed ? "Ostrel Cal OK" : "Failed Cal");
}

int32_t IntAt(const sPxlCommand* cmd, int32_t i) {
  const sPxlParam* p = ParamAt(cmd, i);
  return ParamGiven(p) ? p->number.value.i32 : 0;
}

// The key starts at 0 and is answered as it stands when the channel is refused: channel 5 becomes
// -1, the application is not called and the reply is "0".
pxl_status QueryManualGain(sPxlParser* c, const sPxlCommand* cmd, const char** reply) {
  int32_t key = 0;
  const int32_t channel = ChipOf(cmd);
  if (channel >= 0)
    InstrumentCommandNeighbours().SetFrontEndManualGain(channel, IntAt(cmd, 1), IntAt(cmd, 2),
                                                        IntAt(cmd, 3), IntAt(cmd, 4), &key);
  char text[kNumberText];
  std::snprintf(text, sizeof text, "%d", key);
  return ReplyText(c, reply, text);
}

pxl_status Peaking(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t channel = ChipOf(cmd);
  // A channel out of range changes nothing and still returns 0, so the sender sees no error.
  if (channel >= 0)
    InstrumentCommandNeighbours().SetFrontEndPeaking(channel, IntAt(cmd, 1), IntAt(cmd, 2),
                                                     IntAt(cmd, 3), IntAt(cmd, 4));
  return 0;
}

}  // namespace service_ostrel_commands

std::span<const sCommandHandler> ServiceOstrelHandlers() {
  using namespace service_ostrel_commands;
  static const ParamList kNone = nullptr;
  static const ParamList kInteger = MakeParams({{kParamInt}});
  static const ParamList kChipFile = MakeParams({{kParamInt}, {kParamString}});
  static const ParamList kChipFrequency = MakeParams({{kParamInt}, {kParamNumber}});
  // The channel followed by the four values that QueryManualGain reads at positions 1 to 4.
  static const ParamList kFiveInts =
      MakeParams({{kParamInt}, {kParamInt}, {kParamInt}, {kParamInt}, {kParamInt}});
  static const ParamList kSixInts = MakeParams(
      {{kParamInt}, {kParamInt}, {kParamInt}, {kParamInt}, {kParamInt}, {kParamInt}});
  // Load and store rows share RegisterFile and differ only in its flags. The lists have to match
  // what a handler reads by position: the chip comes first, then the file name or the frequency.
  static const sCommandHandler kHandlers[] = {
      {kCodeLoad, RegisterFile<false>, nullptr, kChipFile},
      {kCodeStore, RegisterFile<true>, nullptr, kChipFile},
      {kCodePellowLoad, RegisterFile<false, true>, nullptr, kChipFile},
      {kCodePellowStore, RegisterFile<true, true>, nullptr, kChipFile},
      {kCodeBits, nullptr, QueryBits, kNone, kChipFrequency},
      {kCodeDebugBits, DebugBits, nullptr, kChipFrequency},
      {kCodeSliceTest, nullptr, QuerySliceTest, kNone, kInteger},
      {kCodePower, Power, nullptr, kInteger},
      {kCodeCal, nullptr, QueryCal, kNone, kInteger},
      {kCodeManualGain, nullptr, QueryManualGain, kNone, kFiveInts},
      {kCodePeaking, Peaking, nullptr, kSixInts},
  };
  return kHandlers;
}
