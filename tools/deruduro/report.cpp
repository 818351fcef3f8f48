/*
 * Turns the instrument's raw replies into two columns of aligned text for one source. Pass drives
 * the work: for each row Measure selects the source, asks the query and parses the reply, and
 * FormatRow lays out the result. Units are gathered as strings of single letters, joined by
 * CombineUnits for functions and only cancelled and spelled out in UnitText. Unit records and unit
 * texts are cached for the length of a pass, because finding them takes further queries that can
 * move the instrument to another source.
 */
#include "tools/deruduro/report.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace deruduro {
namespace {

// The order is the source index used throughout: channels 0 to 3, functions 4 to 7, memories 8 to
// 11. The first-function and first-memory constants and the channel skipping depend on it.
constexpr sSourceName kSources[kSourceCount] = {
    {"CHAN1", "Channel 1"},  {"CHAN2", "Channel 2"},  {"CHAN3", "Channel 3"},
    {"CHAN4", "Channel 4"},  {"FUNC1", "Function 1"}, {"FUNC2", "Function 2"},
    {"FUNC3", "Function 3"}, {"FUNC4", "Function 4"}, {"WMEM1", "Memory 1"},
    {"WMEM2", "Memory 2"},   {"WMEM3", "Memory 3"},   {"WMEM4", "Memory 4"},
};
constexpr int kFirstFunction = 4;
constexpr int kFirstMemory = 8;
constexpr char kUnknownLetter = 'U';
// UnitText drops this letter altogether, so it neither shows nor makes the unit unknown.
constexpr char kIgnoredLetter = 'C';
constexpr int kLetters = 26;
constexpr int kDecimalBase = 10;

struct sRow {
  const char* query;
  const char* label;
  eUnitKind kind;
  bool blankAfter;
};
// The first kFirstTimeRow (19) rows go to the voltage column and the rest to the time column, so a
// row added or moved across that border needs the constant changed too.
const sRow kRows[kRowCount] = {
    {":MEAS:VPP?", "V p-p", kVertical, false},
    {":MEAS:VMIN?", "V min", kVertical, false},
    {":MEAS:VMAX?", "V max", kVertical, true},
    {":MEAS:VAV? DISP", "V avg", kVertical, false},
    {":MEAS:VRMS? DISP,AC", "AC Vrms", kVertical, false},
    {":MEAS:VRMS? DISP,DC", "DC Vrms", kVertical, false},
    {":MEAS:AREA? DISP", "Area", kVerticalTimesHorizontal, true},
    {":MEAS:VAV? CYCL", "Vavg cycle", kVertical, false},
    {":MEAS:VRMS? CYCL,AC", "AC Vrms cycle", kVertical, false},
    {":MEAS:VRMS? CYCL,DC", "DC Vrms cycle", kVertical, false},
    {":MEAS:AREA? CYCL", "Area cycle", kVerticalTimesHorizontal, true},
    {":MEAS:VAMP?", "V amplitude", kVertical, false},
    {":MEAS:VBAS?", "V base", kVertical, false},
    {":MEAS:VTOP?", "V top", kVertical, true},
    {":MEAS:OVER?", "Overshoot", kPercent, false},
    {":MEAS:PRES?", "Preshoot", kPercent, true},
    {":MEAS:VLOW?", "V lower", kVertical, false},
    {":MEAS:VMID?", "V middle", kVertical, false},
    {":MEAS:VUPP?", "V upper", kVertical, false},
    {":MEAS:RIS?", "Rise time", kHorizontal, false},
    {":MEAS:FALL?", "Fall time", kHorizontal, true},
    {":MEAS:PER?", "Period", kHorizontal, false},
    {":MEAS:FREQ?", "Frequency", kPerHorizontal, true},
    {":MEAS:PWID?", "+ width", kHorizontal, false},
    {":MEAS:NWID?", "- width", kHorizontal, true},
    {":MEAS:DUTY?", "Duty cycle", kPercent, true},
    {":MEAS:DELT?", "\xB4 time", kHorizontal, true},
    {":MEAS:TMIN?", "T min", kHorizontal, false},
    {":MEAS:TMAX?", "T max", kHorizontal, false},
};

// Indexed by result codes 0 to 3, the ones that come with a usable value. The last two are the
// font's at-most and at-least glyphs.
const char* const kQualifiers[] = {"=", "?", "\xD5", "\xD4"};
// Indexed by code minus kNoResultCode: 34 texts for codes 4 to 37, so code 19 reads "Source off".
// The count must stay in step with kLastResultCode.
const char* const kReasons[] = {
    "----------", "Edge?", "Maxima?", "Minima?", "Time?", "Voltage?", "Top = Base",
    "Small zone", "Lower?", "Upper?", "Thresholds?", "Invalid top", "Invalid base",
    "Incomplete", "Source?", "Source off", "Clipped high", "Clipped low", "Clipped",
    "All holes", "No data", "Off screen", "Meas cancel", "Meas timeout", "No meas", "Peak?",
    "Eye?", "NRZ Eye?", "Cal?", "Channels > 1", "", "Small amplitude", "Averaging...",
    "Edge not used"};
constexpr int kLastQualifiedCode = 3;

struct sDecade {
  double low;
  double factor;
  const char* prefix;
};
// Ascending by lower bound, which Scale relies on when it keeps the last row that fits. Each
// factor is the inverse of its bound.
const sDecade kDecades[] = {
    {1e-18, 1e18, "a"}, {1e-15, 1e15, "f"}, {1e-12, 1e12, "p"}, {1e-9, 1e9, "n"},
    {1e-6, 1e6, "\xBF"}, {1e-3, 1e3, "m"},  {1, 1, ""},         {1e3, 1e-3, "k"},
    {1e6, 1e-6, "M"},    {1e9, 1e-9, "G"},  {1e12, 1e-12, "T"}, {1e15, 1e-15, "P"},
};

// The unknown letter stands in both numerators, so any unit text built from this record comes out
// as "U".
const sUnitRecord kUndetermined{"U", "", "U", ""};
const sUnitRecord kUnitless{};
const sUnitRecord kFftMagnitude{"B", "", "H", ""};
const sUnitRecord kFftPhase{"D", "", "H", ""};

bool PartsMatch(const std::string& a, const std::string& b) {
  // An empty part matches anything, so adding a constant, which has no units, does not make the
  // sum's unit unknown.
  return a == b || a.empty() || b.empty();
}

// One letter with its count written after it.
void AppendLetter(std::string* out, char letter, int count) {
  switch (letter) {
    case 'B': *out += "dB"; break;
    case 'D': *out += '\x99'; break;
    case 'H': *out += "Hz"; break;
    case 'P': *out += "%"; break;
    case 'S': *out += "s"; break;
    default: *out += letter; break;
  }
  if (count < 2) return;
  const std::string digits = std::to_string(count);
  // The superscript digits are consecutive bytes from 0x8C, so a count of 2 becomes 0x8E.
  for (char d : digits) *out += static_cast<char>(kSuperscriptZero + (d - '0'));
}

int SourceIndexOf(std::string_view name) {
  for (int i = 0; i < kSourceCount; ++i)
    if (name == kSources[i].command) return i;
  return -1;
}

int OperandIndex(std::string_view text) {
  if (text.empty()) return kMissingOperand;
  const int source = SourceIndexOf(text);
  if (source >= 0) return source;
  const std::string copy(text);
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  const bool number = end && end != copy.c_str() && *end == '\0';
  // Zero is accepted as a constant only in the exact spelling "0.0E+00"; any other zero counts as
  // a missing operand. The whole text must be a number, so trailing characters also make it
  // missing.
  if (copy == "0.0E+00" || (number && v != 0)) return kConstantOperand;
  return kMissingOperand;
}

}  // namespace

const sSourceName& SourceName(int index) { return kSources[index]; }

// Counts each letter on both sides, cancels what they share and writes the rest in order of first
// appearance. "VV" over "V" leaves "V"; "VS" over nothing gives "Vs".
std::string UnitText(std::string_view numerator, std::string_view denominator) {
  int num[kLetters + 1] = {};
  int den[kLetters + 1] = {};
  std::string order;
  auto count = [&order](std::string_view text, int* into) {
    for (char c : text) {
      if (c == kIgnoredLetter) continue;
      // Anything other than a capital letter becomes the unknown letter, which also keeps the
      // array index within 0 to 25.
      const char letter = c >= 'A' && c <= 'Z' ? c : kUnknownLetter;
      ++into[letter - 'A'];
      if (order.find(letter) == std::string::npos) order += letter;
    }
  };
  count(numerator, num);
  count(denominator, den);
  for (char letter : order) {
    // Unknown units are not cancelled, since two unknowns need not be the same unit. One left on
    // either side makes the whole text "U" below.
    if (letter == kUnknownLetter) continue;
    const int i = letter - 'A';
    const int common = std::min(num[i], den[i]);
    num[i] -= common;
    den[i] -= common;
  }
  std::string top, bottom;
  for (char letter : order) {
    if (num[letter - 'A'] > 0) AppendLetter(&top, letter, num[letter - 'A']);
    if (den[letter - 'A'] > 0) AppendLetter(&bottom, letter, den[letter - 'A']);
  }
  std::string text = top.empty() ? (bottom.empty() ? "" : "1/" + bottom)
                                 : (bottom.empty() ? top : top + "/" + bottom);
  if (text.find(kUnknownLetter) != std::string::npos) return "U";
  // An empty numerator over "S" gives "1/s", which is how a frequency gets its usual name.
  if (text == "1/s") return "Hz";
  return text;
}

std::pair<double, std::string> Scale(double value) {
  const double magnitude = std::fabs(value);
  // Zero fits no decade, and infinities and NaN cannot be scaled, so they are returned as they
  // are.
  if (magnitude == 0 || !std::isfinite(magnitude)) return {value, ""};
  const size_t last = sizeof kDecades / sizeof kDecades[0] - 1;
  size_t row = 0;
  for (size_t i = 0; i <= last; ++i)
    if (magnitude >= kDecades[i].low) row = i;
  // The factor is applied to the signed value: -0.0025 selects the 1e-3 row and becomes -2.5 with
  // "m". Values below 1e-18 stay in the first row and those above 1e15 in the last.
  return {value * kDecades[row].factor, kDecades[row].prefix};
}

sFunctionDefinition ParseFunctionDefinition(std::string_view reply) {
  sFunctionDefinition d;
  // The header runs to the last ':' before the operator's end.
  const size_t space = reply.find(' ');
  const std::string_view head = reply.substr(0, space);
  const size_t colon = head.rfind(':');
  // Without a header there is no colon, and the empty operator returned here makes CombineUnits
  // answer undetermined.
  if (colon == std::string_view::npos) return d;
  d.op = std::string(head.substr(colon + 1));
  if (space == std::string_view::npos) return d;
  std::string_view rest = reply.substr(space + 1);
  const size_t comma = rest.find(',');
  // For ":FUNC1:ADD CHAN1,CHAN2" the operator is "ADD" and the operands are 0 and 1. With no comma
  // the whole rest is the first operand and the second stays missing.
  d.operand1 = OperandIndex(rest.substr(0, comma));
  if (comma != std::string_view::npos) {
    std::string_view second = rest.substr(comma + 1);
    d.operand2 = OperandIndex(second.substr(0, second.find(' ')));
  }
  return d;
}

// Starts from undetermined and fills in just what the operator settles, so an unlisted operator
// stays undetermined. Products and quotients simply join the letter strings and leave cancelling
// to UnitText.
sUnitRecord CombineUnits(const std::string& op, const sUnitRecord& a, const sUnitRecord& b) {
  sUnitRecord r = kUndetermined;
  const bool hMatch = PartsMatch(a.hNum, b.hNum) && PartsMatch(a.hDen, b.hDen);
  const bool vMatch = PartsMatch(a.vNum, b.vNum) && PartsMatch(a.vDen, b.vDen);
  auto keepH = [&r](const sUnitRecord& from) {
    r.hNum = from.hNum;
    r.hDen = from.hDen;
  };
  if (op == "ADD" || op == "SUBT") {
    if (hMatch) keepH(a);
    if (vMatch) {
      r.vNum = a.vNum;
      r.vDen = a.vDen;
    }
  } else if (op == "DIFF") {
    keepH(a);
    // Dividing by the horizontal unit crosses its parts over: volts over seconds gives "V" over
    // "S". Integration below joins them straight, giving "VS".
    r.vNum = a.vNum + a.hDen;
    r.vDen = a.vDen + a.hNum;
  } else if (op == "DIV") {
    if (hMatch) keepH(a);
    r.vNum = a.vNum + b.vDen;
    r.vDen = a.vDen + b.vNum;
  } else if (op == "MULT") {
    if (hMatch) keepH(a);
    r.vNum = a.vNum + b.vNum;
    r.vDen = a.vDen + b.vDen;
  } else if (op == "INT") {
    keepH(a);
    r.vNum = a.vNum + a.hNum;
    r.vDen = a.vDen + a.hDen;
  } else if (op == "FFTM") {
    r = kFftMagnitude;
  } else if (op == "FFTP") {
    r = kFftPhase;
  } else if (op == "VERS") {
    keepH(b);
    r.vNum = a.vNum;
    r.vDen = a.vDen;
  } else {
    // These operators leave units alone, so the first operand's record is taken whole and the
    // second is ignored.
    static const char* const kWholeFirst[] = {"AVER", "COMM", "HIGH", "INV", "LOWP",
                                              "MAGN", "MAX",  "MIN",  "SMO"};
    for (const char* name : kWholeFirst)
      if (op == name) r = a;
  }
  return r;
}

sMeasured ParseMeasurement(std::string_view reply) {
  sMeasured m;
  const size_t comma = reply.find(',');
  // A missing, unreadable or out-of-range code stays at kNoResultCode. That keeps both table
  // lookups below within bounds.
  int code = kNoResultCode;
  if (comma != std::string_view::npos) {
    const std::string codeText(reply.substr(comma + 1));
    char* end = nullptr;
    const long c = std::strtol(codeText.c_str(), &end, kDecimalBase);
    if (end != codeText.c_str() && c >= 0 && c <= kLastResultCode) code = static_cast<int>(c);
  }
  if (code <= kLastQualifiedCode) {
    const std::string valueText(reply.substr(0, comma));
    char* end = nullptr;
    const double v = std::strtod(valueText.c_str(), &end);
    // A good code with an unreadable or non-finite value is turned into "no result", so a code of
    // 3 or less always comes with a finite number.
    if (end != valueText.c_str() && std::isfinite(v)) {
      m.value = v;
      m.code = code;
      m.text = kQualifiers[code];
      return m;
    }
    code = kNoResultCode;
  }
  m.code = code;
  m.value = kNoValue;
  m.text = kReasons[code - kNoResultCode];
  return m;
}

std::string FormatRow(int row, const sMeasured& m) {
  char line[256];
  if (m.code <= kLastQualifiedCode) {
    const auto [scaled, prefix] = Scale(m.value);
    // The space in "% 9.4f" keeps a column for the sign, so positive and negative values line up.
    // A value of 0.0025 in volts prints as 2.5000 mV.
    std::snprintf(line, sizeof line, "%14s %1s % 9.4f %s%s\r\n", kRows[row].label,
                  m.text.c_str(), scaled, prefix.c_str(), m.unit.c_str());
  } else {
    std::snprintf(line, sizeof line, "%14s %1s  %s\r\n", kRows[row].label, " ", m.text.c_str());
  }
  std::string out = line;
  if (kRows[row].blankAfter) out += "\r\n";
  return out;
}

std::string ColumnHeader(std::string_view name, std::string_view phrase) {
  std::string title = std::string(name) + std::string(phrase);
  // The line is as long as the title in bytes, which works because the font has one byte per
  // glyph. Its leading space matches the one Pass puts before the title.
  return title + "\r\n " + std::string(title.size(), static_cast<char>(kHorizontalLine)) + "\r\n";
}

void cReport::SelectSource(int source) {
  const char* name = kSources[source].command;
  // Both sources are set together, so that measurement queries and the waveform unit queries refer
  // to the same source.
  talk_->Send(std::string(":MEAS:SOUR ") + name + ";:WAV:SOUR " + name);
}

sUnitRecord cReport::SourceUnits(int source) {
  // The constant's index, 12, lies just past the real sources, so it must be tested before the
  // range check, which would call it undetermined.
  if (source == kConstantOperand) return kUnitless;
  if (source < 0 || source >= kSourceCount) return kUndetermined;
  if (units_[source]) return *units_[source];
  sUnitRecord r;
  if (source >= kFirstFunction && source < kFirstMemory) {
    // The definition is parsed by its header, but the other replies are read as bare values, so
    // headers go off again straight after the query.
    talk_->Send("SYSTEM:HEADER ON");
    const std::string reply = talk_->Ask("FUNC" + std::to_string(source - kFirstFunction + 1) + "?");
    talk_->Send("SYSTEM:HEADER OFF");
    const sFunctionDefinition d = ParseFunctionDefinition(reply);
    // Operands that are this function itself (or another) are asked in turn; a function never
    // takes itself, and the cache ends any cycle.
    units_[source] = kUndetermined;
    // A chain such as FUNC2 over FUNC1 over CHAN1 is followed down to the channel. Reaching a
    // channel or memory selects it on the instrument, so a caller must select its own source again
    // before measuring.
    r = CombineUnits(d.op, SourceUnits(d.operand1), SourceUnits(d.operand2));
  } else {
    SelectSource(source);
    const std::string x = talk_->Ask("WAV:XUN?");
    const std::string y = talk_->Ask("WAV:YUN?");
    // The first letter of the reply is the unit letter used everywhere here; an empty reply gives
    // an empty, unitless part.
    r.hNum = x.substr(0, 1);
    r.vNum = y.substr(0, 1);
  }
  units_[source] = r;
  return r;
}

std::string cReport::KindText(int source, eUnitKind kind) {
  // The key is the kind alone, not the source, so the cache holds for one source and must be
  // cleared before another is measured.
  if (kinds_[kind]) return *kinds_[kind];
  const sUnitRecord u = SourceUnits(source);
  std::string num, den;
  switch (kind) {
    case kVertical: num = u.vNum; den = u.vDen; break;
    case kHorizontal: num = u.hNum; den = u.hDen; break;
    case kVerticalTimesHorizontal: num = u.vNum + u.hNum; den = u.vDen + u.hDen; break;
    // The reciprocal: horizontal "S" becomes the denominator, which UnitText turns into "Hz".
    case kPerHorizontal: num = u.hDen; den = u.hNum; break;
    case kPercent: num = "P"; break;
    case kDegrees: num = "D"; break;
  }
  kinds_[kind] = UnitText(num, den);
  return *kinds_[kind];
}

sMeasured cReport::Measure(int source, int row) {
  // Repeated for every row because working out the previous row's unit may have left the
  // instrument on an operand.
  SelectSource(source);
  const std::string reply = talk_->Ask(kRows[row].query);
  // Clears the instrument's status after the query, so that an error it raised does not linger
  // into the next row.
  talk_->Send("*CLS");
  sMeasured m = ParseMeasurement(reply);
  // Units are asked for only when there is a value to put them on, which saves the queries for
  // rows without a result.
  if (m.code <= kLastQualifiedCode) m.unit = KindText(source, kRows[row].kind);
  return m;
}

std::pair<std::string, std::string> cReport::Pass(int source) {
  // Units and function definitions may have changed on the instrument since the last pass.
  units_ = {};
  kinds_ = {};
  const char* name = kSources[source].display;
  std::string volts = "\r\n " + ColumnHeader(name, " voltage measurements");
  std::string times = "\r\n " + ColumnHeader(name, " time measurements");
  for (int row = 0; row < kRowCount; ++row)
    (row < kFirstTimeRow ? volts : times) += FormatRow(row, Measure(source, row));
  // The last unit lookup may have selected an operand. NextSource reads this setting to continue
  // the cycle, so it must end on the source that was measured.
  SelectSource(source);
  return {volts, times};
}

std::string PlainText(std::string_view fontText) { return MappedText(fontText, true); }

std::string ScreenText(std::string_view fontText) { return MappedText(fontText, false); }

// Replaces byte for byte, so the text keeps its length and its columns stay aligned.
std::string MappedText(std::string_view fontText, bool deltaAndMicro) {
  std::string out;
  out.reserve(fontText.size());
  for (char c : fontText) {
    // Where char is signed, the special bytes are negative and would match none of the cases
    // without this cast.
    const auto b = static_cast<uint8_t>(c);
    switch (b) {
      case 0xB4: out += deltaAndMicro ? 'D' : c; break;
      case 0x99: out += 'd'; break;
      case 0xBF: out += deltaAndMicro ? 'u' : c; break;
      case 0xD5: out += '<'; break;
      case 0xD4: out += '>'; break;
      case kHorizontalLine: out += '-'; break;
      default:
        if (b >= kSuperscriptZero && b < kSuperscriptZero + kDecimalBase)
          out += static_cast<char>('0' + (b - kSuperscriptZero));
        else
          out += c;
    }
  }
  return out;
}

}  // namespace deruduro
