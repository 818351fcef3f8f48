// Units of values: a record of two units with signed powers (volts per second, volts squared,
// per second, volt-amperes), the table of unit names in the display font, the unit text that
// follows a number, and the unit of a product.
#pragma once
#include <cstddef>
#include <cstdint>

// Unit numbers (index into the unit name table).
constexpr int32_t kUnitUnknown = 0;
constexpr int32_t kUnitVolt = 1;
constexpr int32_t kUnitWatt = 2;
constexpr int32_t kUnitAmpere = 3;
constexpr int32_t kUnitOhm = 4;
constexpr int32_t kUnitDecibel = 7;
constexpr int32_t kUnitConstant = 9;  // no unit; the second unit of a plain unit
constexpr int32_t kUnitSecond = 11;
constexpr int32_t kUnitHertz = 14;
constexpr int32_t kUnitPercent = 15;
constexpr int32_t kUnitRatio = 16;
constexpr int32_t kUnitDivision = 19;
constexpr int32_t kUnitDbm = 20;
constexpr int32_t kUnitUnitInterval = 31;
constexpr int32_t kFirstUserUnit = 34;
constexpr int32_t kUserUnitCount = 11;
constexpr int32_t kUnitCount = 45;
// A user unit holds up to 6 characters.
constexpr size_t kUserUnitTextSize = 7;

// A negative power stands below the fraction bar. A plain unit is {unit, 9, 1, 0}.
#pragma pack(push, 1)
struct sUnits {
  int32_t firstUnit;
  int32_t secondUnit;
  int32_t firstPower;
  int32_t secondPower;
};
#pragma pack(pop)
static_assert(sizeof(sUnits) == 16);
static_assert(offsetof(sUnits, firstUnit) == 0);
static_assert(offsetof(sUnits, secondUnit) == 4);
static_assert(offsetof(sUnits, firstPower) == 8);
static_assert(offsetof(sUnits, secondPower) == 12);

constexpr sUnits kUnknownUnits{kUnitUnknown, kUnitConstant, 1, 0};

// Fills the unit name table; the user units start as a single blank (start-up).
void InitUnitNames();
// Long and short names of unit n (0-44); "" outside the table.
const char* GetUnitLongName(int32_t unit);
const char* GetUnitShortName(int32_t unit);
// The text of a user unit (0-10); both forms share it. Up to 6 characters are kept. False for a
// number outside 0-10.
bool SetUserUnitText(int32_t userUnit, const char* text);

// Writes the unit text of `units` into the buffer (always terminated) and returns its length.
// `dbmAsDb` writes dBm as dB; `shortForm` picks the short name of the first unit (the second
// unit is always written short).
int FormatUnits(const sUnits& units, char* buffer, size_t size, bool dbmAsDb, bool shortForm);
// The units of the product of values with units x and y.
void MultiplyUnits(const sUnits& x, const sUnits& y, sUnits& result);
bool UnitsEqual(const sUnits& a, const sUnits& b);
// Swaps second and Hertz in both unit fields.
void InvertTimeUnits(sUnits& units);
// Replaces dBm by decibel in both unit fields.
void MapDbmToDecibel(sUnits& units);
