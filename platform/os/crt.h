// The C run-time behaviour the instrument's code depends on, reproduced where the host's run-time
// differs from the one the instrument was built with:
//   - rand/srand: the linear congruential sequence (15-bit results, per thread, seed 1), which
//     identifiers and test patterns are derived from;
//   - printf-style formatting with at least three exponent digits ("1.5E+003"), the form the
//     instrument's replies, logs and files carry; always in the "C" locale; the buffer is always
//     terminated, also when the text is cut;
//   - the floating-point environment every instrument thread runs with: round to nearest, all
//     exceptions masked so that an unguarded division yields inf/NaN instead of ending the
//     program (traps can be switched on for a debug run).
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace plat::crt {

// ---- Random numbers ---------------------------------------------------------------------------
constexpr int kRandMax = 0x7FFF;
// Next number of the calling thread's sequence: state = state * 214013 + 2531011,
// result (state >> 16) & 0x7FFF. Every thread starts with seed 1 (41, 18467, 6334, ...).
int Rand();
// Restarts the calling thread's sequence.
void Srand(uint32_t seed);

// ---- Formatting -------------------------------------------------------------------------------
// printf formatting in the "C" locale with the exponents of %e, %E, %g and %G written with at
// least three digits. The text is cut to size - 1 bytes and always terminated (when size > 0).
// Returns the length the whole text has (so a result >= size means it was cut), or -1 for a
// malformed format. %n writes nothing.
int Snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int Vsnprintf(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
// The same into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// One number in exponent form with `precision` digits after the point and a three-digit exponent:
// FormatE3(1234.56789, 8, true) is "+1.23456789E+003". `forceSign` writes "+" for positive
// values; `upper` chooses "E" or "e".
std::string FormatE3(double value, int precision, bool forceSign = false, bool upper = true);

// strftime and strtod in the "C" locale, whatever locale the process has been switched to.
size_t Strftime(char* buffer, size_t size, const char* format, const std::tm* time);
double Strtod(const char* text, char** end);
// Whether `text` begins with `prefix`, letters compared without regard to case (ASCII).
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// ---- Per-thread set-up ------------------------------------------------------------------------
// Every thread of the instrument calls this first (the layer's thread start does): the thread's
// locale becomes "C" and its floating-point environment the instrument's (below).
void InitThreadRuntime();

// The floating-point environment: round to nearest, exception flags cleared, every exception
// masked; with traps switched on, invalid operation and division by zero raise SIGFPE instead.
void ApplyFloatEnvironment();
// Debug option: traps on or off for threads that apply the environment from now on (and for the
// calling thread at once). Off by default.
void SetFloatTraps(bool enabled);
bool FloatTrapsEnabled();

}  // namespace plat::crt
