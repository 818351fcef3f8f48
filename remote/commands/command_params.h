// Parameter descriptors of the instrument command set: what each kind of command takes and how
// the parser turns it into a value record.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "remote/commands/command_rows.h"

struct sParamDesc;

// Null-terminated descriptor lists (null: no parameters).
using ParamList = const sParamDesc* const*;

// The parameter of a generic set of kind `kind`; `param` is the row's parameter text.
ParamList SetParams(eBindKind kind, const char* param);
// The parameters of a computed command binding, by function code.
ParamList ComputedParams(uint32_t code);
// Up to eight optional parameters of any kind: the syntax of headers whose handler takes what it
// reads itself (or is not built, so that any parameters reach the undefined-header answer).
ParamList AnyParams();

// A number of kind `numberKind` (kBindSetInt, kBindSetFloat or kBindSetDouble) with the units of
// `units` ("S"), or a keyword of `choices` ("AUTO 0,MAX 1"): what the number-or-keyword settings
// take.
ParamList NumberOrChoiceParams(eBindKind numberKind, const char* units, const char* choices);
// A single-precision number, MINimum or MAXimum, whose suffix may name volts, watts or amperes
// with a multiplier in front, or a multiplier alone; then the kind the suffix named.
ParamList VerticalNumberParams();
enum eSuffixUnit : uint8_t { kSuffixNone, kSuffixVolt, kSuffixWatt, kSuffixAmpere };
eSuffixUnit VerticalSuffixUnit(uint16_t suffixIndex);
// A single-precision number with an optional DB suffix (and multipliers), then an optional
// keyword of `choices`; whether the number carried the DB suffix.
ParamList GainParams(const char* choices);
bool GainInDecibels(uint16_t suffixIndex);
// One quoted string.
ParamList StringParams();

// A keyword written with its short form in capitals ("ACQuire") as the tables keep it: the short
// form, NUL, the rest of the long form in capitals ("ACQ", NUL, "UIRE").
std::string KeywordTableText(const std::string& spec);

// Shared descriptors the handlers' syntaxes are made of.
ParamList IntParams();          // one integer
ParamList TwoIntParams();       // two integers
ParamList BoolParams();         // ON, OFF or a number
ParamList SourceParams();       // one source keyword
ParamList ErrorStringParams();  // optional STRing

// Two optional integers (a start and a size).
ParamList OptionalTwoIntParams();

// The parameters of a handler's own syntax, in order.
enum eParamKind : uint8_t {
  kParamString,          // a quoted string
  kParamChoice,          // a keyword of `choices` ("TEXT 0,INTernal 1")
  kParamStringOrChoice,  // either
  kParamBool,
  kParamInt,
  kParamNumber,          // a number (double) with a multiplier suffix
  kParamNumberOrChoice,  // a number or a keyword of `choices`
};
struct sParamSpec {
  eParamKind kind;
  const char* choices = nullptr;
  bool optional = false;
};
ParamList MakeParams(std::initializer_list<sParamSpec> specs);
