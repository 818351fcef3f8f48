/*
 * Turns unit numbers into display text and works out the units of a product. Name lookups read a
 * fixed table for units below kFirstUserUnit and writable buffers for the user units, which
 * SetUserUnitText fills and InitUnitNames resets. FormatUnits takes its names from the same lookup
 * and appends them through a small bounded writer. The arithmetic works on unit numbers and powers
 * alone: a record holds at most two units, so a product that would need three becomes
 * kUnknownUnits.
 */
#include "core/units.h"

#include <cstring>

namespace {

// Each user unit owns a buffer that both name forms point to.
char gUserUnitText[kUserUnitCount][kUserUnitTextSize] = {
    " ", " ", " ", " ", " ", " ", " ", " ", " ", " ", " "};

struct UnitName {
  const char* longName;
  const char* shortName;
};

// Names in the display font: 0x99 is the degree sign, 0xCD the ohm sign.
const UnitName kUnitNames[kFirstUserUnit] = {
    {"Unknown", "U"},          // 0
    {"Volt", "V"},             // 1
    {"Watt", "W"},             // 2
    {"Ampere", "A"},           // 3
    {"Ohm", "\xCD"},           // 4
    {"% reflect", "%"},        // 5
    {"gain", "%"},             // 6
    {"decibel", "dB"},         // 7
    {"\x99", "\x99"},          // 8
    {"constant", " "},         // 9
    {"", ""},                  // 10
    {"second", "s"},           // 11
    {"meter", "m"},            // 12
    {"inch", "in"},            // 13
    {"Hertz", "Hz"},           // 14
    {"percent", "%"},          // 15
    {"ratio", " : 1"},         // 16
    {"sample", "Sa"},          // 17
    {"point", "pts"},          // 18
    {"division", "div"},       // 19
    {"dBm", "dBm"},            // 20
    {"hour", "hr"},            // 21
    {"hour", "hours"},         // 22
    {"waveform", "wfm"},       // 23
    {"hits", "hits"},          // 24
    {"bit", "b"},              // 25
    {"feet", "ft"},            // 26
    {"Henry", "H"},            // 27
    {"Farad", "F"},            // 28
    {"minute", "min"},         // 29
    {"\x99" "Celsius", "\x99" "C"},  // 30
    {"unit interval", "UI"},   // 31
    {"division", ""},          // 32
    {"dBj", "dBj"},            // 33
};

// Name relies on the 34 fixed and 11 user units adding up to kUnitCount: 44, the highest number
// accepted here, becomes buffer index 10, the last one.
bool InTable(int32_t unit) { return unit >= 0 && unit < kUnitCount; }

// For a user unit the result points into its live buffer, so a later SetUserUnitText changes the
// text a caller still holds.
const char* Name(int32_t unit, bool shortForm) {
  if (!InTable(unit)) return "";
  if (unit >= kFirstUserUnit) return gUserUnitText[unit - kFirstUserUnit];
  return shortForm ? kUnitNames[unit].shortName : kUnitNames[unit].longName;
}

// A power of 2 to 9 is one font character (0x8E to 0x95); higher powers share 0x96.
char PowerCharacter(int32_t power) {
  // Widened before negating, because the magnitude of INT32_MIN does not fit in 32 bits. The sign
  // is lost here; FormatUnits shows it with the fraction bar.
  const int64_t p = power < 0 ? -int64_t{power} : power;
  return static_cast<char>(p > 9 ? 0x96 : 140 + p);
}

// Appends to a caller's buffer, keeps it terminated after each character and drops what does not
// fit. With size 0 the buffer is not touched, so it may be null.
class UnitText {
 public:
  UnitText(char* buffer, size_t size) : buffer_(buffer), size_(size) {
    if (size_ > 0) buffer_[0] = '\0';
  }
  void Put(const char* s) {
    while (*s) Put(*s++);
  }
  void Put(char c) {
    // One byte stays reserved for the terminator: a size of 4 takes 3 characters. Length counts
    // what was stored, not what was offered.
    if (len_ + 1 < size_) {
      buffer_[len_++] = c;
      buffer_[len_] = '\0';
    }
  }
  int Length() const { return static_cast<int>(len_); }

 private:
  char* buffer_;
  size_t size_;
  size_t len_ = 0;
};

int64_t Magnitude(int32_t p) { return p < 0 ? -int64_t{p} : p; }

// Powers come from files and probe memories too: sums wrap instead of overflowing.
int32_t AddPowers(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void InitUnitNames() {
  for (auto& text : gUserUnitText) std::strcpy(text, " ");
}

const char* GetUnitLongName(int32_t unit) { return Name(unit, false); }
const char* GetUnitShortName(int32_t unit) { return Name(unit, true); }

bool SetUserUnitText(int32_t userUnit, const char* text) {
  if (userUnit < 0 || userUnit >= kUserUnitCount) return false;
  char* dst = gUserUnitText[userUnit];
  // A null text counts as empty, and the test of n below keeps the null pointer away from memcpy.
  size_t n = text ? std::strlen(text) : 0;
  if (n > kUserUnitTextSize - 1) n = kUserUnitTextSize - 1;
  if (n) std::memcpy(dst, text, n);
  dst[n] = '\0';
  return true;
}

int FormatUnits(const sUnits& units, char* buffer, size_t size, bool dbmAsDb, bool shortForm) {
  UnitText out(buffer, buffer ? size : 0);
  int32_t first = units.firstUnit;
  int32_t second = units.secondUnit;
  if (dbmAsDb) {
    if (first == kUnitDbm) first = kUnitDecibel;
    if (second == kUnitDbm) second = kUnitDecibel;
  }
  if (!InTable(first)) {
    out.Put(shortForm ? "U" : "Unknown");
  } else {
    // {second, constant, -1, 0} gives "1/s" in the short form.
    if (units.firstPower < 0 && first != kUnitConstant) out.Put("1/");
    out.Put(Name(first, shortForm));
    if (first != kUnitUnknown && first != kUnitConstant && Magnitude(units.firstPower) >= 2)
      out.Put(PowerCharacter(units.firstPower));
  }
  if (second != kUnitConstant && InTable(second)) {
    // {volt, second, 1, -1} gives "V/s". With a negative first power the bar is already open, so
    // the second unit follows without another one: "1/Vs".
    if (units.secondPower < 0 && units.firstPower >= 0) out.Put('/');
    // The division unit is never written below the bar: "V/" reads "volts per division".
    if (units.secondPower != 0 && second != kUnitDivision) out.Put(Name(second, true));
    if (Magnitude(units.secondPower) >= 2) out.Put(PowerCharacter(units.secondPower));
  }
  return out.Length();
}

void MultiplyUnits(const sUnits& x, const sUnits& y, sUnits& result) {
  // Copied before anything is written, so result may be the same object as x or y.
  const int32_t f1 = x.firstUnit, s1 = x.secondUnit, p1 = x.firstPower, q1 = x.secondPower;
  const int32_t f2 = y.firstUnit, s2 = y.secondUnit, p2 = y.firstPower, q2 = y.secondPower;
  constexpr int32_t C = kUnitConstant;
  auto set = [&](int32_t a, int32_t b, int32_t pa, int32_t pb) { result = sUnits{a, b, pa, pb}; };
  auto unknown = [&] { result = kUnknownUnits; };
  // Shared by the cases in which a first unit meets its like (or its inverse).
  auto combineSecond = [&](int32_t first, int32_t power, bool firstCancelled, int32_t second,
                           int32_t secondPower) {
    // Tested first, so that a second unit with power 0 is stored as the constant. Volt times volt
    // gives {volt, constant, 2, 0}.
    if (secondPower == 0)
      set(first, C, power, 0);
    else if (firstCancelled)
      set(second, C, secondPower, 0);  // the second unit moves down
    else
      set(first, second, power, secondPower);
  };

  // Comes before the constant cases, so a constant times an unknown unit yields exactly
  // kUnknownUnits.
  if (f1 == kUnitUnknown || f2 == kUnitUnknown) return unknown();
  if (f1 == C) {
    result = y;
    return;
  }
  if (f2 == C) {
    result = x;
    return;
  }
  // Same first unit: its powers add up. Two different second units fit only if the first cancels
  // and frees its place.
  if (f1 == f2) {
    const int32_t P = AddPowers(p1, p2);
    const bool cancelled = P == 0;
    const int32_t first = cancelled ? C : f1;
    if (s1 == s2) return combineSecond(first, P, cancelled, s1, AddPowers(q1, q2));
    if (s1 == C) return cancelled ? set(s2, C, q2, 0) : set(first, s2, P, q2);
    if (s2 == C) return cancelled ? set(s1, C, q1, 0) : set(first, s1, P, q1);
    return cancelled ? set(s1, s2, q1, q2) : unknown();
  }
  // The first unit of y meets the second of x: V/s times s has Q = -1 + 1 = 0, which leaves {volt,
  // constant, 1, 0}.
  if (f2 == s1) {
    const int32_t Q = AddPowers(q1, p2);
    const bool cancelled = Q == 0;
    const int32_t second = cancelled ? C : s1;
    if (f1 == s2) {
      const int32_t P = AddPowers(p1, q2);
      return P == 0 ? set(second, C, Q, 0) : set(f1, second, P, Q);
    }
    if (s2 == C) return set(f1, second, p1, Q);
    return cancelled ? set(f1, s2, p1, q2) : unknown();
  }
  // The mirror case: s times V/s has P = 1 - 1 = 0, and the volt moves up to first place.
  if (f1 == s2) {
    const int32_t P = AddPowers(p1, q2);
    const bool cancelled = P == 0;
    const int32_t first = cancelled ? C : f1;
    if (s1 == f2) return combineSecond(first, P, cancelled, s1, AddPowers(q1, p2));
    if (s1 == C) return cancelled ? set(f2, C, p2, 0) : set(first, f2, P, p2);
    return cancelled ? set(s1, f2, q1, p2) : unknown();
  }
  // Only the second units match, so they must cancel to leave room for both first units: V/s times
  // A·s gives {volt, ampere, 1, 1}.
  if (s1 == s2 && s1 != C) return AddPowers(q1, q2) == 0 ? set(f1, f2, p1, p2) : unknown();
  if (s1 == C && s2 == C) return set(f1, f2, p1, p2);
  unknown();
}

bool UnitsEqual(const sUnits& a, const sUnits& b) {
  // Compares field by field, so order counts: {volt, ampere, 1, 1} and {ampere, volt, 1, 1}
  // differ.
  return a.firstUnit == b.firstUnit && a.secondUnit == b.secondUnit &&
         a.firstPower == b.firstPower && a.secondPower == b.secondPower;
}

// The powers stay as they are, so a second call restores the record.
void InvertTimeUnits(sUnits& units) {
  auto swap = [](int32_t& u) {
    if (u == kUnitSecond)
      u = kUnitHertz;
    else if (u == kUnitHertz)
      u = kUnitSecond;
  };
  swap(units.firstUnit);
  swap(units.secondUnit);
}

void MapDbmToDecibel(sUnits& units) {
  if (units.firstUnit == kUnitDbm) units.firstUnit = kUnitDecibel;
  if (units.secondUnit == kUnitDbm) units.secondUnit = kUnitDecibel;
}
