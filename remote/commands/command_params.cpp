/*
 * Builds the descriptor lists that tell the parser which parameter forms a command takes. Fixed
 * syntaxes are constant tables; those made from texts are assembled by ChoiceList, Suffixes and
 * Desc and kept in one sMadeParams record, from which nothing is removed. Callers receive bare
 * pointers into that record, so it must never move what it holds. The exported builders take its
 * lock once and the helpers rely on that. VerticalSuffixUnit and GainInDecibels interpret a suffix
 * by its place in its list, so the order of a list and the index constants must change together.
 */
#include "remote/commands/command_params.h"

#include <cctype>
#include <deque>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "remote/commands/command_codes.h"
#include "remote/commands/computed_bindings.h"
#include "remote/control_handlers.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_tables.h"

namespace {

constexpr uint16_t kCommandParamsStorage = sizeof(sPxlParam);
constexpr int kAnyParamCount = 8;
// Values of the numeric keywords (MINimum, MAXimum) the parser understands.
constexpr int16_t kMinimumWord = 1, kMaximumWord = 2;
// Suffix entries: a unit that takes any multiplier in front, and the header entry.
constexpr int16_t kAnyMultiplier = -128;

// A converter table has one slot per kind of data the parser can meet: decimal number first, then
// quoted string, then keyword, as kConvAny shows in full. A null slot means that kind is not
// accepted, and slots left out of an initializer are null too.
const pxl_convert_fn kConvBool[kPxlDataKinds] = {pxl_dec_to_bool, nullptr, pxl_chr_to_bool};
const pxl_convert_fn kConvInt[kPxlDataKinds] = {pxl_dec_to_int32, nullptr, pxl_chr_to_int_keyword};
// Has no keyword slot, so MINimum and MAXimum are not accepted where this table is used, unlike
// kConvInt.
const pxl_convert_fn kConvPlainInt[kPxlDataKinds] = {pxl_dec_to_int32};
const pxl_convert_fn kConvFloat[kPxlDataKinds] = {pxl_dec_to_float, nullptr,
                                                  pxl_chr_to_float_keyword};
const pxl_convert_fn kConvDouble[kPxlDataKinds] = {pxl_dec_to_double, nullptr,
                                                   pxl_chr_to_double_keyword};
const pxl_convert_fn kConvEnum[kPxlDataKinds] = {nullptr, nullptr, pxl_chr_to_enum};
const pxl_convert_fn kConvWord[kPxlDataKinds] = {nullptr, nullptr, pxl_chr_to_text};
const pxl_convert_fn kConvAny[kPxlDataKinds] = {pxl_dec_to_double, pxl_str_to_text,
                                                pxl_chr_to_text,   pxl_blk_to_data,
                                                pxl_nondec_raw,    pxl_expr_to_text};

// Each word is its short form, a NUL and the rest of the long form; the null pointer ends the
// list. Values are matched by position, so both arrays must keep the same order.
const char* const kCommandParamsMinMaxWords[] = {"MIN\0IMUM", "MAX\0IMUM", nullptr};
const int16_t kCommandParamsMinMaxValues[] = {kMinimumWord, kMaximumWord};
const sKeywordList kCommandParamsMinMax = {kCommandParamsMinMaxWords, kCommandParamsMinMaxValues};

// A multiplier alone, or a unit with or without a multiplier in front.
std::vector<sSuffixEntry> Suffixes(const std::string& units) {
  // The header entry and the bare multiplier come first, so the first unit is entry 3 counting
  // from one. kDecibelIndex depends on this.
  std::vector<sSuffixEntry> list = {{nullptr, nullptr, 0}, {"", nullptr, kAnyMultiplier}};
  // The entries point into these strings, and a deque leaves them in place as it grows. Nothing
  // here locks: callers hold the sMadeParams lock, which covers this deque as well.
  static std::deque<std::string> texts;  // reversed unit texts, kept for the program's life
  size_t at = 0;
  while (at < units.size()) {
    size_t end = units.find(',', at);
    if (end == std::string::npos) end = units.size();
    // Reverse iterators cut out the unit and turn it round in one step: in "S,HZ" the second unit
    // spans 2 to 4 and is stored as "ZH".
    std::string unit(units.rbegin() + static_cast<long>(units.size() - end),
                     units.rbegin() + static_cast<long>(units.size() - at));
    // Empty pieces add no entry, so an empty units text leaves just the multiplier alone.
    if (!unit.empty()) list.push_back({texts.emplace_back(unit).c_str(), nullptr, kAnyMultiplier});
    at = end + 1;
  }
  list.push_back({nullptr, nullptr, 0});
  return list;
}

// Descriptors made from row texts, kept for the program's life.
struct sMadeParams {
  // Deques throughout, because adding at the end keeps the addresses of earlier elements. In a
  // vector, growth would leave dangling the pointers that descriptors and lists already hold.
  std::deque<std::string> words;
  std::deque<std::vector<const char*>> wordLists;
  std::deque<std::vector<int16_t>> valueLists;
  std::deque<sKeywordList> keywordLists;
  std::deque<std::vector<sSuffixEntry>> suffixLists;
  std::deque<sParamDesc> descs;
  std::deque<std::vector<const sParamDesc*>> lists;
  // Guards all the deques above. It is not recursive, so code that holds it must not call
  // SetParams or another builder that locks.
  std::mutex lock;

  // Stores a copy of the descriptor and a list of that one entry plus the closing null. The caller
  // must hold the lock.
  ParamList One(const sParamDesc& d) {
    descs.push_back(d);
    return lists.emplace_back(std::vector<const sParamDesc*>{&descs.back(), nullptr}).data();
  }
};
sMadeParams& Made() {
  // Created on first use, so it is ready even when a static initializer in another file asks for
  // parameters.
  static sMadeParams m;
  return m;
}

// "WINDow or INTensified 1, MAIN 0" was split by the table into "WINDow 1,INTensified 1,MAIN 0".
const sKeywordList* ChoiceList(sMadeParams& m, const std::string& text) {
  std::vector<const char*>& words = m.wordLists.emplace_back();
  std::vector<int16_t>& values = m.valueLists.emplace_back();
  ForEachChoiceListItem(text, [&](std::string keyword, int32_t value) {
    // The stored string contains a NUL in the middle, and the pointer reaches both halves:
    // "WINDow" is kept as "WIND", NUL, "OW".
    words.push_back(m.words.emplace_back(KeywordTableText(keyword)).c_str());
    values.push_back(static_cast<int16_t>(value));
  });
  words.push_back(nullptr);
  // The data pointers are taken only after the last push_back, since a growing vector would move
  // its buffer and leave them stale.
  return &m.keywordLists.emplace_back(sKeywordList{words.data(), values.data()});
}

// Fills in what all descriptors share; only converters, keywords, suffixes and the optional flag
// vary. The keyword and suffix lists are passed as pointers, so they must live as long as the
// descriptor.
sParamDesc Desc(const pxl_convert_fn* conv, const sKeywordList* keywords = nullptr,
                const sSuffixEntry* suffixes = nullptr, uint16_t optional = 0) {
  return sParamDesc{kCommandParamsStorage, optional, -1, 0, suffixes, keywords, conv, nullptr};
}

const sParamDesc kBool = Desc(kConvBool);
const sParamDesc kInt = Desc(kConvPlainInt);
const sParamDesc kIntMinMax = Desc(kConvInt, &kCommandParamsMinMax);
const sParamDesc kWord = Desc(kConvWord);
// Optional, so the eight entries of kAnyList accept anything from no parameter to eight.
const sParamDesc kAny = Desc(kConvAny, nullptr, nullptr, 1);

const sParamDesc* const kBoolList[] = {&kBool, nullptr};
const sParamDesc* const kIntList[] = {&kInt, nullptr};
// A list holds pointers, so one descriptor may stand in it several times.
const sParamDesc* const kTwoIntList[] = {&kInt, &kInt, nullptr};
const sParamDesc* const kIntMinMaxList[] = {&kIntMinMax, nullptr};
const sParamDesc* const kWordList[] = {&kWord, nullptr};
const sParamDesc* const kAnyList[] = {&kAny, &kAny, &kAny, &kAny,  &kAny,
                                      &kAny, &kAny, &kAny, nullptr};
// The extra element is the closing null; changing the count without changing the list stops the
// build.
static_assert(sizeof kAnyList / sizeof kAnyList[0] == kAnyParamCount + 1);

// The source keywords of :STATus? and the measurement commands.
const char* const kSourceWords[] = {
    "CHAN1\0",     "CHANNEL1\0",  "CHAN2\0",     "CHANNEL2\0",  "CHAN3\0",     "CHANNEL3\0",
    "CHAN4\0",     "CHANNEL4\0",  "DIG0\0",      "DIGITAL0\0",  "DIG1\0",      "DIGITAL1\0",
    "DIG2\0",      "DIGITAL2\0",  "DIG3\0",      "DIGITAL3\0",  "DIG4\0",      "DIGITAL4\0",
    "DIG5\0",      "DIGITAL5\0",  "DIG6\0",      "DIGITAL6\0",  "DIG7\0",      "DIGITAL7\0",
    "DIG8\0",      "DIGITAL8\0",  "DIG9\0",      "DIGITAL9\0",  "DIG10\0",     "DIGITAL10\0",
    "DIG11\0",     "DIGITAL11\0", "DIG12\0",     "DIGITAL12\0", "DIG13\0",     "DIGITAL13\0",
    "DIG14\0",     "DIGITAL14\0", "DIG15\0",     "DIGITAL15\0", "BUS1\0",      "BUS2\0",
    "POD1\0",      "POD2\0",      "DIG\0ITAL",   "WMEM1\0",     "WMEMORY1\0",  "WMEM2\0",
    "WMEMORY2\0",  "WMEM3\0",     "WMEMORY3\0",  "WMEM4\0",     "WMEMORY4\0",  "CLOC\0K",
    "NOTUSED\0",   "MTR\0END",    "MSP\0ECTRUM", "FUNC1\0",     "FUNCTION1\0", "FUNC2\0",
    "FUNCTION2\0", "FUNC3\0",     "FUNCTION3\0", "FUNC4\0",     "FUNCTION4\0", "HIST\0OGRAM",
    nullptr};
// Matched to kSourceWords by position, so a word added there needs a value at the same place here.
// Numbered sources need two words with one value, because the digit follows the part that is
// shortened: CHAN1 and CHANNEL1 are both 0, DIG0 and DIGITAL0 both 4. No keyword has a value from
// 25 to 39.
const int16_t kSourceValues[] = {0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,
                                 8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
                                 17, 17, 18, 18, 19, 19, 20, 21, 22, 23, 24, 40, 40, 41, 41, 42, 42,
                                 43, 43, 44, 45, 46, 47, 48, 48, 49, 49, 50, 50, 51, 51, 52};
const sKeywordList kSources = {kSourceWords, kSourceValues};
const sParamDesc kSource = Desc(kConvEnum, &kSources);
const sParamDesc* const kSourceList[] = {&kSource, nullptr};

const char* const kStringWords[] = {"NUMB\0ER", "STR\0ING", nullptr};
const int16_t kStringValues[] = {0, 1};
const sKeywordList kStringWord = {kStringWords, kStringValues};
// Optional, so the query may come without a keyword; NUMBer gives 0 and STRing gives 1.
const sParamDesc kErrorString = Desc(kConvEnum, &kStringWord, nullptr, 1);
const sParamDesc* const kErrorStringList[] = {&kErrorString, nullptr};

// The vertical suffixes: the multipliers alone, then volts, watts and amperes, each alone and
// behind a multiplier (amperes not behind A, which reads as the unit itself).
struct sCommandParamsMultiplierText {
  const char* text;
  int16_t power;
};
constexpr sCommandParamsMultiplierText kBareMultipliers[] = {
    {"F", -15}, {"P", -12}, {"N", -9}, {"U", -6},  {"M", -3}, {"K", 3},
    {"MA", 6},  {"G", 9},   {"T", 12}, {"PE", 15}, {"EX", 18}};
// Kept apart from the bare multipliers because a lone A must read as amperes; it is used only in
// front of V and W.
constexpr sCommandParamsMultiplierText kAtto = {"A", -18};
constexpr size_t kBareCount = std::size(kBareMultipliers);
// Suffix indices are the list position plus one; the list starts with its header entry.
constexpr uint16_t kCommandParamsFirstBareIndex = 2;
// With eleven bare multipliers at 2 to 12, volts start at 13. Each of volts and watts takes 13
// entries, the added 2 being the unit alone and its A form, so watts start at 26 and amperes at
// 39. Amperes have no A form, which makes the end 51, one past the last entry.
constexpr uint16_t kFirstVoltIndex = kCommandParamsFirstBareIndex + kBareCount;
constexpr uint16_t kFirstWattIndex = kFirstVoltIndex + kBareCount + 2;
constexpr uint16_t kFirstAmpereIndex = kFirstWattIndex + kBareCount + 2;
constexpr uint16_t kAmpereEnd = kFirstAmpereIndex + kBareCount + 1;

// The order of the additions must match the index constants above. MV, for example, is the seventh
// volt entry, so its index is 19; it is stored reversed as "VM" with power -3.
std::vector<sSuffixEntry> VerticalSuffixes() {
  static std::deque<std::string> texts;  // reversed suffix texts, kept for the program's life
  std::vector<sSuffixEntry> list = {{nullptr, nullptr, 0}};
  const auto add = [&](const std::string& text, int16_t power) {
    list.push_back({texts.emplace_back(text.rbegin(), text.rend()).c_str(), nullptr, power});
  };
  for (const sCommandParamsMultiplierText& m : kBareMultipliers) add(m.text, m.power);
  for (const char* unit : {"V", "W", "A"}) {
    // The unit alone comes first in its block, so the index of the block's start is the plain
    // unit.
    add(unit, 0);
    if (std::string(unit) != "A") add(std::string(kAtto.text) + unit, kAtto.power);
    for (const sCommandParamsMultiplierText& m : kBareMultipliers)
      add(std::string(m.text) + unit, m.power);
  }
  list.push_back({nullptr, nullptr, 0});
  return list;
}

constexpr uint16_t kDecibelIndex = 3;  // after the header and the multiplier alone

}  // namespace

ParamList NumberOrChoiceParams(eBindKind numberKind, const char* units, const char* choices) {
  sMadeParams& m = Made();
  std::lock_guard<std::mutex> hold(m.lock);
  // The keyword slot reads the caller's choices in place of the MINimum and MAXimum words, so
  // those two are accepted only if the choices list them.
  static const pxl_convert_fn kInts[kPxlDataKinds] = {pxl_dec_to_int32, nullptr, pxl_chr_to_enum};
  static const pxl_convert_fn kFloats[kPxlDataKinds] = {pxl_dec_to_float, nullptr, pxl_chr_to_enum};
  static const pxl_convert_fn kDoubles[kPxlDataKinds] = {pxl_dec_to_double, nullptr,
                                                         pxl_chr_to_enum};
  const pxl_convert_fn* conv = numberKind == kBindSetInt     ? kInts
                               : numberKind == kBindSetFloat ? kFloats
                                                             : kDoubles;
  // Integers take no suffix at all; the other kinds accept at least a bare multiplier, even when
  // units is null.
  const sSuffixEntry* suffixes =
      numberKind == kBindSetInt ? nullptr
                                : m.suffixLists.emplace_back(Suffixes(units ? units : "")).data();
  return m.One(Desc(conv, ChoiceList(m, choices ? choices : ""), suffixes));
}

ParamList VerticalNumberParams() {
  // Built once under the language's own guard for local statics, so the shared record and its lock
  // are not needed. The descriptor points into this vector, which therefore has to be static too.
  static const std::vector<sSuffixEntry> suffixes = VerticalSuffixes();
  static const sParamDesc desc = Desc(kConvFloat, &kCommandParamsMinMax, suffixes.data());
  static const sParamDesc* const list[] = {&desc, nullptr};
  return list;
}

eSuffixUnit VerticalSuffixUnit(uint16_t index) {
  // Indices 13 to 25 are volts, 26 to 38 watts and 39 to 50 amperes. The bare multipliers at 2 to
  // 12 and everything outside the list name no unit.
  if (index >= kFirstVoltIndex && index < kFirstWattIndex) return kSuffixVolt;
  if (index >= kFirstWattIndex && index < kFirstAmpereIndex) return kSuffixWatt;
  if (index >= kFirstAmpereIndex && index < kAmpereEnd) return kSuffixAmpere;
  return kSuffixNone;
}

ParamList GainParams(const char* choices) {
  sMadeParams& m = Made();
  std::lock_guard<std::mutex> hold(m.lock);
  const auto& suffixes = m.suffixLists.emplace_back(Suffixes("DB"));
  m.descs.push_back(Desc(kConvFloat, &kCommandParamsMinMax, suffixes.data()));
  // This pointer stays valid through the next push_back because descs is a deque.
  const sParamDesc* number = &m.descs.back();
  m.descs.push_back(Desc(kConvEnum, ChoiceList(m, choices ? choices : ""), nullptr, 1));
  const sParamDesc* units = &m.descs.back();
  return m.lists.emplace_back(std::vector<const sParamDesc*>{number, units, nullptr}).data();
}

// True for DB with or without a multiplier, since both match the same entry; a multiplier alone is
// entry 2.
bool GainInDecibels(uint16_t index) { return index == kDecibelIndex; }

ParamList StringParams() {
  // Only the quoted-string slot is filled, so an unquoted word is not accepted.
  static const pxl_convert_fn kConvString[kPxlDataKinds] = {nullptr, pxl_str_to_text};
  static const sParamDesc desc = Desc(kConvString);
  static const sParamDesc* const list[] = {&desc, nullptr};
  return list;
}

ParamList SetParams(eBindKind kind, const char* param) {
  sMadeParams& m = Made();
  std::lock_guard<std::mutex> hold(m.lock);
  const std::string text = param ? param : "";
  // Only choices and floating-point numbers use the row's text; each such call stores a new
  // descriptor, even for a text seen before. Kinds that set nothing from a parameter fall to the
  // default and get null, meaning no parameters.
  switch (kind) {
    case kBindSetBool: return kBoolList;
    case kBindSetChoice: return m.One(Desc(kConvEnum, ChoiceList(m, text)));
    case kBindSetInt: return kIntMinMaxList;
    case kBindSetFloat:
    case kBindSetDouble: {
      const auto& suffixes = m.suffixLists.emplace_back(Suffixes(text));
      return m.One(Desc(kind == kBindSetFloat ? kConvFloat : kConvDouble, &kCommandParamsMinMax,
                        suffixes.data()));
    }
    default: return nullptr;
  }
}

ParamList ComputedParams(uint32_t code) {
  using namespace cmdcode;
  switch (code) {
    case kFunctionDisplay: return kBoolList;
    case kProbeExternalUnits:
    case kDigitalSize:
    case kFunctionFftWindow:
      // SetParams takes the lock itself, so it must not be held here. When no choices are known
      // for the code, any single keyword is accepted.
      if (const char* choices = ComputedChoices(code)) return SetParams(kBindSetChoice, choices);
      return kWordList;
    case kPodSkew: return SetParams(kBindSetFloat, "S");
    // The empty units text still allows a multiplier alone.
    case kGraticuleIntensity: return SetParams(kBindSetFloat, "");
    case kTvField:
    case kTvStandard: return kIntList;
    default: return nullptr;
  }
}

std::string KeywordTableText(const std::string& spec) {
  // The short form ends at the first lower-case letter, so digits belong to it: "CHAN1" has no
  // rest and becomes "CHAN1" followed by the NUL.
  size_t n = 0;
  while (n < spec.size() && !std::islower(static_cast<unsigned char>(spec[n]))) ++n;
  std::string rest = spec.substr(n);
  for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The NUL is made as a string of length one, because the literal "\0" would be appended as an
  // empty text.
  return spec.substr(0, n) + std::string(1, '\0') + rest;
}

ParamList AnyParams() { return kAnyList; }
ParamList IntParams() { return kIntList; }
ParamList TwoIntParams() { return kTwoIntList; }
ParamList BoolParams() { return kBoolList; }
ParamList SourceParams() { return kSourceList; }
ParamList ErrorStringParams() { return kErrorStringList; }

ParamList OptionalTwoIntParams() {
  static const sParamDesc kOptionalInt = Desc(kConvPlainInt, nullptr, nullptr, 1);
  static const sParamDesc* const list[] = {&kOptionalInt, &kOptionalInt, nullptr};
  return list;
}

ParamList MakeParams(std::initializer_list<sParamSpec> specs) {
  static const pxl_convert_fn kConvText[kPxlDataKinds] = {nullptr, pxl_str_to_text};
  static const pxl_convert_fn kConvTextOrEnum[kPxlDataKinds] = {nullptr, pxl_str_to_text,
                                                                pxl_chr_to_enum};
  static const pxl_convert_fn kConvIntOrEnum[kPxlDataKinds] = {pxl_dec_to_int32, nullptr,
                                                               pxl_chr_to_enum};
  static const pxl_convert_fn kConvDoubleOrEnum[kPxlDataKinds] = {pxl_dec_to_double, nullptr,
                                                                  pxl_chr_to_enum};
  static const pxl_convert_fn kConvBlock[kPxlDataKinds] = {nullptr, nullptr, nullptr,
                                                           pxl_blk_to_data};
  static const pxl_convert_fn kConvIntOrText[kPxlDataKinds] = {pxl_dec_to_int32, pxl_str_to_text};
  sMadeParams& m = Made();
  // Held for the whole list, so the helpers below can add to the shared record. They copy the
  // texts they keep, so the specs need not outlive the call.
  std::lock_guard<std::mutex> hold(m.lock);
  std::vector<const sParamDesc*> list;
  for (const sParamSpec& spec : specs) {
    const uint16_t optional = spec.optional ? 1 : 0;
    const sKeywordList* words = spec.choices ? ChoiceList(m, spec.choices) : nullptr;
    // Suffixes are made only for the two number kinds; units given with another kind are ignored.
    const bool number = spec.kind == kParamNumber || spec.kind == kParamNumberOrChoice;
    const sSuffixEntry* units =
        number ? m.suffixLists.emplace_back(Suffixes(spec.units ? spec.units : "")).data() : nullptr;
    // Each case must add exactly one descriptor, because the line after the switch takes the last
    // one stored. A kind without a case would silently reuse an earlier parameter's descriptor.
    switch (spec.kind) {
      case kParamString: m.descs.push_back(Desc(kConvText, nullptr, nullptr, optional)); break;
      case kParamChoice: m.descs.push_back(Desc(kConvEnum, words, nullptr, optional)); break;
      case kParamStringOrChoice:
        m.descs.push_back(Desc(kConvTextOrEnum, words, nullptr, optional));
        break;
      case kParamBool: m.descs.push_back(Desc(kConvBool, nullptr, nullptr, optional)); break;
      case kParamInt: m.descs.push_back(Desc(kConvPlainInt, nullptr, nullptr, optional)); break;
      case kParamIntMinMax:
        m.descs.push_back(Desc(kConvInt, &kCommandParamsMinMax, nullptr, optional));
        break;
      case kParamIntOrChoice:
        m.descs.push_back(Desc(kConvIntOrEnum, words, nullptr, optional));
        break;
      case kParamNumber:
        m.descs.push_back(Desc(kConvDouble, &kCommandParamsMinMax, units, optional));
        break;
      case kParamNumberOrChoice:
        m.descs.push_back(Desc(kConvDoubleOrEnum, words, units, optional));
        break;
      case kParamIntOrString:
        m.descs.push_back(Desc(kConvIntOrText, nullptr, nullptr, optional));
        break;
      case kParamBlock: m.descs.push_back(Desc(kConvBlock, nullptr, nullptr, optional)); break;
    }
    list.push_back(&m.descs.back());
  }
  list.push_back(nullptr);
  // The vector is moved into the record first and its data pointer taken from there, so the list
  // outlives this call.
  return m.lists.emplace_back(std::move(list)).data();
}
