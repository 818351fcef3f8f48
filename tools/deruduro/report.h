// Deruduro's measurement report: the 29 measurements of one source asked of the instrument, each
// value scaled to an engineering prefix with a unit worked out from the source's horizontal and
// vertical units (and, for a function, from its operator and operands), laid out in two text
// columns. The texts use the instrument's fixed font, whose special glyphs are bytes: 0xE2 a
// horizontal line, 0xB4 delta, 0x99 degree, 0xBF micro, 0xD4/0xD5 at least / at most, 0x8C-0x95
// superscript digits.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace deruduro {

constexpr int kSourceCount = 12;
constexpr int kConstantOperand = 12;
constexpr int kMissingOperand = 13;
constexpr int kRowCount = 29;
constexpr int kFirstTimeRow = 19;
constexpr int kNoResultCode = 4;
constexpr int kLastResultCode = 37;
constexpr double kNoValue = 9.9e37;
constexpr uint8_t kSuperscriptZero = 0x8C;
constexpr uint8_t kHorizontalLine = 0xE2;

struct sSourceName {
  const char* command;  // "CHAN1" ... "WMEM4"
  const char* display;  // "Channel 1" ... "Memory 4"
};
const sSourceName& SourceName(int index);

enum eUnitKind { kVertical, kHorizontal, kVerticalTimesHorizontal, kPerHorizontal, kPercent, kDegrees };
constexpr int kUnitKindCount = 6;

// Unit letters: vertical and horizontal numerator and denominator ("U": cannot be told).
struct sUnitRecord {
  std::string vNum, vDen, hNum, hDen;
  bool operator==(const sUnitRecord&) const = default;
};

// The text of a unit from its numerator and denominator letters.
std::string UnitText(std::string_view numerator, std::string_view denominator);
// Engineering scaling: the scaled value and its prefix ("" none).
std::pair<double, std::string> Scale(double value);
// A function's definition from its "FUNC<n>?" reply with headers on (":FUNC1:ADD CHAN1,CHAN2"):
// the operator and the two operands' source indexes (12 a constant, 13 none).
struct sFunctionDefinition {
  std::string op;
  int operand1 = kMissingOperand;
  int operand2 = kMissingOperand;
};
sFunctionDefinition ParseFunctionDefinition(std::string_view reply);
// The unit record of a function of operator `op` over operands with records a and b.
sUnitRecord CombineUnits(const std::string& op, const sUnitRecord& a, const sUnitRecord& b);

// One measured row.
struct sMeasured {
  double value = kNoValue;
  int code = kNoResultCode;
  std::string text;  // qualifier (valid) or reason (no result)
  std::string unit;
};
// A reply "value,code" read as the row's result (the unit is filled in by the caller).
sMeasured ParseMeasurement(std::string_view reply);
// The row's line(s), CR LF ended.
std::string FormatRow(int row, const sMeasured& m);
// The column header: the name and phrase underlined.
std::string ColumnHeader(std::string_view name, std::string_view phrase);

// The conversation with the instrument a pass needs.
class cInstrumentTalk {
 public:
  virtual ~cInstrumentTalk() = default;
  virtual void Send(const std::string& text) = 0;
  // The reply without its line feed.
  virtual std::string Ask(const std::string& query) = 0;
};

// A measurement pass with its caches (cleared at each pass).
class cReport {
 public:
  explicit cReport(cInstrumentTalk* talk) : talk_(talk) {}
  // The two column texts of the source (the instrument's measurement source is left on it).
  std::pair<std::string, std::string> Pass(int source);
  sUnitRecord SourceUnits(int source);
  sMeasured Measure(int source, int row);

 private:
  void SelectSource(int source);
  std::string KindText(int source, eUnitKind kind);
  cInstrumentTalk* talk_;
  std::array<std::optional<sUnitRecord>, kSourceCount> units_;
  std::array<std::optional<std::string>, kUnitKindCount> kinds_;
};

// Copy Text: the font's special bytes replaced by plain characters.
std::string PlainText(std::string_view fontText);
// The text as the window draws it in the instrument's screen face, which has the delta and the
// micro sign but none of the other special glyphs (its bytes there are other letters or
// missing): those are replaced as for the clipboard.
std::string ScreenText(std::string_view fontText);
// The replacement of both; `deltaAndMicro` replaces those two as well.
std::string MappedText(std::string_view fontText, bool deltaAndMicro);

}  // namespace deruduro
