/*
 * Describes which arguments the measurement commands accept and turns their words into numbers. A
 * keyword list pairs spellings with values, a converter table names the kinds of data allowed, a
 * descriptor joins the two and marks the argument as optional or required, and a null-terminated
 * list of descriptors fixes the order. The handlers fetch arguments by position and compare the
 * numbers, so a change of order or value here must be matched there. All tables are constant and
 * have static storage, so the returned lists stay valid while the program runs.
 */
#include "remote/commands/meas_params.h"

#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_tables.h"

namespace {

constexpr uint16_t kMeasParamsStorage = sizeof(sPxlParam);

// The measurement sources, the colour-grade database among them (":MEASure:SOURce?" names it
// CGRade, and a script sends back what it read).
#define SOURCE_WORDS                                                                              \
  "CHAN1\0", "CHANNEL1\0", "CHAN2\0", "CHANNEL2\0", "CHAN3\0", "CHANNEL3\0", "CHAN4\0",           \
      "CHANNEL4\0", "DIG0\0", "DIGITAL0\0", "DIG1\0", "DIGITAL1\0", "DIG2\0", "DIGITAL2\0",       \
      "DIG3\0", "DIGITAL3\0", "DIG4\0", "DIGITAL4\0", "DIG5\0", "DIGITAL5\0", "DIG6\0",           \
      "DIGITAL6\0", "DIG7\0", "DIGITAL7\0", "DIG8\0", "DIGITAL8\0", "DIG9\0", "DIGITAL9\0",       \
      "DIG10\0", "DIGITAL10\0", "DIG11\0", "DIGITAL11\0", "DIG12\0", "DIGITAL12\0", "DIG13\0",    \
      "DIGITAL13\0", "DIG14\0", "DIGITAL14\0", "DIG15\0", "DIGITAL15\0", "WMEM1\0", "WMEMORY1\0", \
      "WMEM2\0", "WMEMORY2\0", "WMEM3\0", "WMEMORY3\0", "WMEM4\0", "WMEMORY4\0", "CLOC\0K",       \
      "NOTUSED\0", "MTR\0END", "MSP\0ECTRUM", "FUNC1\0", "FUNCTION1\0", "FUNC2\0", "FUNCTION2\0", \
      "FUNC3\0", "FUNCTION3\0", "FUNC4\0", "FUNCTION4\0", "HIST\0OGRAM", "CGR\0ADE"
#define SOURCE_VALUES                                                                             \
  0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, \
      14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19, 40, 40, 41, 41, 42, 42, 43, 43, 44, 45, 46, 47, \
      48, 48, 49, 49, 50, 50, 51, 51, 52, 53

// A NUL inside a word marks the end of its short form: HIST is the short form of HISTOGRAM.
// Numbered sources need two entries, because their digit follows both the short and the long name.
// Only a character other than 0 to 7 may follow the NUL, or the language reads it as part of the
// octal escape.
const char* const kMeasParamsSourceWords[] = {SOURCE_WORDS, nullptr};
// Paired with the words by position, so both lists must grow together. DIG15 is 19 and WMEM1 is
// 40, so the numbers are not continuous.
const int16_t kMeasParamsSourceValues[] = {SOURCE_VALUES};
const sKeywordList kMeasParamsSources = {kMeasParamsSourceWords, kMeasParamsSourceValues};
// Sources, ALL and the three levels (the thresholds' and delta time's definitions).
const char* const kDefineSourceWords[] = {SOURCE_WORDS, "ALL\0",   "UPP\0ER",
                                          "MIDD\0LE",   "LOW\0ER", nullptr};
// The additions lie above the highest source value, 53, so one number tells a source from ALL or a
// level.
const int16_t kDefineSourceValues[] = {SOURCE_VALUES, 79, 80, 81, 82};
#undef SOURCE_WORDS
#undef SOURCE_VALUES
const sKeywordList kDefineSources = {kDefineSourceWords, kDefineSourceValues};

const char* const kEdgeWords[] = {"RIS\0ING", "POS\0ITIVE", "FALL\0ING", "NEG\0ATIVE",
                                  "EITH\0ER", "BOTH\0",     nullptr};
// Synonyms share a value: RISing and POSitive are both 0, EITHer and BOTH both 2.
const int16_t kEdgeValues[] = {0, 0, 1, 1, 2, 2};
const sKeywordList kEdges = {kEdgeWords, kEdgeValues};
const char* const kMeasParamsMinMaxWords[] = {"MIN\0IMUM", "MAX\0IMUM", nullptr};
const int16_t kMeasParamsMinMaxValues[] = {1, 2};
const sKeywordList kMeasParamsMinMax = {kMeasParamsMinMaxWords, kMeasParamsMinMaxValues};
const char* const kAreaWords[] = {"CYCL\0E", "DISP\0LAY", nullptr};
const int16_t kAreaValues[] = {0, 1};
const sKeywordList kAreas = {kAreaWords, kAreaValues};
const char* const kCouplingWords[] = {"AC\0", "DC\0", nullptr};
const int16_t kCouplingValues[] = {0, 1};
const sKeywordList kCouplings = {kCouplingWords, kCouplingValues};
const char* const kLevelWords[] = {"UPP\0ER", "MIDD\0LE", "LOW\0ER", nullptr};
// These are not the values of the edge-level control. The TEDGe handler translates them, UPPer
// from 0 to 4 and LOWer from 2 to 2.
const int16_t kLevelValues[] = {0, 1, 2};
const sKeywordList kLevels = {kLevelWords, kLevelValues};
const char* const kDefinitionWords[] = {"THR\0ESHOLDS", "TOPB\0ASE", "DEL\0AY",  "EWIN\0DOW",
                                        "DELT\0ATIME",  "PWID\0TH",  "NWID\0TH", nullptr};
// The values do not follow the order of the words: THResholds comes first but is 2, and DELay
// comes third and is 0.
const int16_t kDefinitionValues[] = {2, 1, 0, 4, 5, 6, 7};
const sKeywordList kDefinitions = {kDefinitionWords, kDefinitionValues};
const char* const kMethodWords[] = {
    "EITH\0ER",  "RIS\0ING", "POS\0ITIVE", "FALL\0ING",  "NEG\0ATIVE", "STAN\0DARD", "PERC\0ENT",
    "VOLT\0AGE", "T1090\0",  "T2080\0",    "UPP\0ER",    "MIDD\0LE",   "LOW\0ER",    "PULS\0E",
    "EYENRZ\0",  "EYEAMI\0", "EYECMI\0",   "HISTONLY\0", "MINM\0AX",   nullptr};
// A word has its value only within its own list: UPPer is 8 here, 0 among the levels and 80 among
// the define sources.
const int16_t kMethodValues[] = {0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const sKeywordList kMethods = {kMethodWords, kMethodValues};
// Edge keywords, and MINimum and MAXimum of an edge number given in their place.
const char* const kEdgeOrLimitWords[] = {"RIS\0ING",   "POS\0ITIVE", "FALL\0ING",
                                         "NEG\0ATIVE", "EITH\0ER",   "BOTH\0",
                                         "MIN\0IMUM",  "MAX\0IMUM",  nullptr};
// The limits are 101 and 102 here and not 1 and 2 as in the plain limit list, because 1 and 2
// already stand for falling and either.
const int16_t kEdgeOrLimitValues[] = {0, 0, 1, 1, 2, 2, 101, 102};
const sKeywordList kEdgesOrLimits = {kEdgeOrLimitWords, kEdgeOrLimitValues};

// Indexed by the kind of data received, with decimal numbers in the first place and character data
// in the third. A null entry, including those left out at the end, has no converter for that kind.
const pxl_convert_fn kMeasParamsConvEnum[kPxlDataKinds] = {nullptr, nullptr, pxl_chr_to_enum};
const pxl_convert_fn kConvNumber[kPxlDataKinds] = {pxl_dec_to_double};
const pxl_convert_fn kConvNumberOrEnum[kPxlDataKinds] = {pxl_dec_to_double, nullptr,
                                                         pxl_chr_to_enum};
const pxl_convert_fn kConvIntOrEnum[kPxlDataKinds] = {pxl_dec_to_int32, nullptr, pxl_chr_to_enum};
// Differs from the table before it only in the converter for words, which here handles MINimum and
// MAXimum as limits of an integer.
const pxl_convert_fn kConvIntOrLimit[kPxlDataKinds] = {pxl_dec_to_int32, nullptr,
                                                       pxl_chr_to_int_keyword};

// An opt of 1 lets the argument be left out and 0 requires it. The word list may be null for an
// argument that takes numbers only.
constexpr sParamDesc MeasParamsDesc(const pxl_convert_fn* conv, const sKeywordList* words,
                                    uint16_t opt) {
  return sParamDesc{kMeasParamsStorage, opt, -1, 0, nullptr, words, conv, nullptr};
}

const sParamDesc kMeasParamsSource = MeasParamsDesc(kMeasParamsConvEnum, &kMeasParamsSources, 0);
const sParamDesc kSourceOpt = MeasParamsDesc(kMeasParamsConvEnum, &kMeasParamsSources, 1);
const sParamDesc kEdgeNumberOpt = MeasParamsDesc(kConvIntOrLimit, &kMeasParamsMinMax, 1);
const sParamDesc kEdgeNumber = MeasParamsDesc(kConvIntOrLimit, &kMeasParamsMinMax, 0);
const sParamDesc kEdgeOrNumberOpt = MeasParamsDesc(kConvIntOrEnum, &kEdgesOrLimits, 1);
const sParamDesc kEdgeOpt = MeasParamsDesc(kMeasParamsConvEnum, &kEdges, 1);
const sParamDesc kNumber = MeasParamsDesc(kConvNumber, nullptr, 0);
const sParamDesc kLevel = MeasParamsDesc(kConvNumberOrEnum, &kLevels, 0);
const sParamDesc kAreaOpt = MeasParamsDesc(kMeasParamsConvEnum, &kAreas, 1);
const sParamDesc kAreaParam = MeasParamsDesc(kMeasParamsConvEnum, &kAreas, 0);
const sParamDesc kCoupling = MeasParamsDesc(kMeasParamsConvEnum, &kCouplings, 0);
const sParamDesc kDefinition = MeasParamsDesc(kMeasParamsConvEnum, &kDefinitions, 0);
const sParamDesc kMethodOpt = MeasParamsDesc(kConvNumberOrEnum, &kMethods, 1);
const sParamDesc kDefineSourceOpt = MeasParamsDesc(kConvNumberOrEnum, &kDefineSources, 1);
const sParamDesc kDefineEdgeOpt = MeasParamsDesc(kConvNumberOrEnum, &kEdges, 1);
const sParamDesc kDefineLevelOpt = MeasParamsDesc(kConvNumberOrEnum, &kLevels, 1);

// The closing null ends each list and must stay last.
const sParamDesc* const kMeasParamsStandard[] = {&kSourceOpt, &kEdgeNumberOpt, nullptr};
const sParamDesc* const kCycle[] = {&kSourceOpt, &kEdgeOrNumberOpt, nullptr};
const sParamDesc* const kTwoSources[] = {&kMeasParamsSource, &kSourceOpt, nullptr};
// Shared by delta time and phase; the edge is argument 2, where the phase handler looks for it.
const sParamDesc* const kDelta[] = {&kSourceOpt, &kSourceOpt, &kEdgeOpt, nullptr};
// Each source is followed by its edge, so the second source is argument 2 and its edge argument 3.
// Both edges are optional here, and the handlers deal with a source that lacks one.
const sParamDesc* const kSetupHold[] = {&kSourceOpt, &kEdgeOpt, &kSourceOpt, &kEdgeOpt, nullptr};
const sParamDesc* const kTvolt[] = {&kNumber, &kEdgeNumber, &kSourceOpt, nullptr};
const sParamDesc* const kTedge[] = {&kLevel, &kEdgeNumber, &kSourceOpt, nullptr};
const sParamDesc* const kVtime[] = {&kNumber, &kSourceOpt, nullptr};
const sParamDesc* const kAreaList[] = {&kAreaOpt, &kSourceOpt, nullptr};
// Unlike the area list, this one requires its first argument, and the coupling as well, so the
// handler reads both without testing for them.
const sParamDesc* const kVrms[] = {&kAreaParam, &kCoupling, &kSourceOpt, nullptr};
// Only the definition is required. What the later places mean depends on it, so they accept
// numbers as well as words.
const sParamDesc* const kDefine[] = {&kDefinition,      &kMethodOpt,     &kDefineSourceOpt,
                                     &kDefineSourceOpt, &kDefineEdgeOpt, &kDefineSourceOpt,
                                     &kDefineLevelOpt,  nullptr};
const sParamDesc* const kDefineQuery[] = {&kDefinition, nullptr};

}  // namespace

ParamList MeasStandardParams() { return kMeasParamsStandard; }
ParamList MeasCycleParams() { return kCycle; }
ParamList MeasTwoSourceParams() { return kTwoSources; }
ParamList MeasDeltaParams() { return kDelta; }
ParamList MeasSetupHoldParams() { return kSetupHold; }
ParamList MeasTvoltParams() { return kTvolt; }
ParamList MeasTedgeParams() { return kTedge; }
ParamList MeasVtimeParams() { return kVtime; }
ParamList MeasAreaParams() { return kAreaList; }
ParamList MeasVrmsParams() { return kVrms; }
ParamList MeasDefineParams() { return kDefine; }
ParamList MeasDefineQueryParams() { return kDefineQuery; }
