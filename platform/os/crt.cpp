/*
 * Provides random numbers, printf-style formatting, number parsing and floating-point set-up whose
 * results should not follow the process's locale. The printf family meets in FormatInto, which
 * parses each conversion itself, lets snprintf convert the bare value, then corrects the exponent
 * and applies the width. The random state belongs to each thread, while the trap setting is one
 * atomic flag that a thread picks up when it applies its floating-point environment. A new thread
 * therefore calls InitThreadRuntime before it relies on that environment.
 */
#include "platform/os/crt.h"

#include <cctype>

#include <atomic>
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sys/types.h>
#include <locale.h>

namespace plat::crt {
namespace {

thread_local uint32_t t_randState = 1;
std::atomic<bool> g_floatTraps{false};

// Created once, on first use, and kept for the life of the process. It is null if newlocale fails,
// and callers then work in the locale in force.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Switches the calling thread to the "C" locale for the lifetime of the object.
class CLocaleScope {
 public:
  // uselocale returns the thread's previous locale, which the destructor puts back; a null here
  // means nothing was switched and nothing is restored.
  CLocaleScope() : old_(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
  ~CLocaleScope() {
    if (old_) uselocale(old_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t old_;
};

// Widens the exponent of an exponent-form number to at least three digits: "1.5e+03" becomes
// "1.5e+003". Texts without an exponent (fixed-form %g, inf, nan) are left alone.
void WidenExponent(std::string& text) {
  size_t e = text.find_last_of("eE");
  if (e == std::string::npos || e + 1 >= text.size()) return;
  size_t sign = e + 1;
  if (text[sign] != '+' && text[sign] != '-') return;
  size_t digits = text.size() - sign - 1;
  if (digits == 0) return;
  for (size_t i = sign + 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return;
  // Two digits get one zero; 1e+100 already has three and stays.
  if (digits < 3) text.insert(sign + 1, 3 - digits, '0');
}

// Pads a converted value to `width` as printf does: blanks on the left, blanks on the right
// ('-'), or zeros between the sign and the digits ('0', finite numbers only).
void Pad(std::string& text, int width, bool left, bool zero) {
  if (width <= 0 || text.size() >= static_cast<size_t>(width)) return;
  size_t fill = static_cast<size_t>(width) - text.size();
  if (left) {
    text.append(fill, ' ');
  } else if (zero) {
    // A sign, or the blank from the ' ' flag, stays in front: "-5" at width 4 becomes "-005".
    size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == ' ')) ? 1 : 0;
    text.insert(at, fill, '0');
  } else {
    text.insert(0, fill, ' ');
  }
}

template <typename T>
void AppendOne(std::string& out, const std::string& spec, T value) {
  char small[128];
  // snprintf returns the full length even when it cuts, so a long result such as %f of 1e300 is
  // measured here and written again into a string of the right size.
  int n = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  big.resize(static_cast<size_t>(n));
  out += big;
}

// Formats into `out`; false for a malformed conversion.
bool FormatInto(std::string& out, const char* format, va_list args) {
  CLocaleScope cLocale;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      const char* q = std::strchr(p, '%');
      size_t n = q ? static_cast<size_t>(q - p) : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string flags;
    while (*p && std::strchr("-+ #0'", *p)) flags += *p++;
    int width = 0;
    bool left = flags.find('-') != std::string::npos;
    if (*p == '*') {
      width = va_arg(args, int);
      if (width < 0) {
        left = true;
        // INT32_MIN has no positive counterpart in an int, so it counts as no width.
        width = width == INT32_MIN ? 0 : -width;
      }
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') {
        // The cap keeps a long row of digits from overflowing: the value stops growing once it
        // reaches 100000, so it stays below 1000000.
        if (width < 100000) width = width * 10 + (*p - '0');
        ++p;
      }
    }
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      if (*p == '*') {
        precision = va_arg(args, int);
        if (precision < 0) precision = -1;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') {
          if (precision < 100000) precision = precision * 10 + (*p - '0');
          ++p;
        }
      }
    }
    std::string length;
    while (*p && std::strchr("hljztL", *p)) length += *p++;
    char conv = *p;
    if (!conv) return false;
    ++p;

    // The conversion without its width: the width is applied afterwards, once the exponent has
    // its final length.
    std::string spec = "%";
    // '-' and '0' only concern the width, which Pad handles; the other flags change the converted
    // text.
    for (char f : flags)
      if (f != '-' && f != '0') spec += f;
    if (precision >= 0) spec += "." + std::to_string(precision);
    spec += length;
    spec += conv;
    bool zero = flags.find('0') != std::string::npos && !left;
    std::string piece;
    switch (conv) {
      case 'd':
      case 'i':
        // Types shorter than int arrive promoted, so hh and h are fetched as int; a fetch of the
        // wrong size would misread the arguments after it.
        if (length == "hh" || length == "h" || length.empty()) AppendOne(piece, spec, va_arg(args, int));
        else if (length == "l") AppendOne(piece, spec, va_arg(args, long));
        else if (length == "ll") AppendOne(piece, spec, va_arg(args, long long));
        else if (length == "j") AppendOne(piece, spec, va_arg(args, intmax_t));
        else if (length == "z") AppendOne(piece, spec, va_arg(args, ssize_t));
        else if (length == "t") AppendOne(piece, spec, va_arg(args, ptrdiff_t));
        else return false;
        // As in C, a precision on an integer cancels the '0' flag: %05.2d of 7 gives three blanks
        // and 07.
        if (precision >= 0) zero = false;
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        if (length == "hh" || length == "h" || length.empty()) AppendOne(piece, spec, va_arg(args, unsigned));
        else if (length == "l") AppendOne(piece, spec, va_arg(args, unsigned long));
        else if (length == "ll") AppendOne(piece, spec, va_arg(args, unsigned long long));
        else if (length == "j") AppendOne(piece, spec, va_arg(args, uintmax_t));
        else if (length == "z") AppendOne(piece, spec, va_arg(args, size_t));
        else if (length == "t") AppendOne(piece, spec, va_arg(args, ptrdiff_t));
        else return false;
        if (precision >= 0) zero = false;
        if (zero && flags.find('#') != std::string::npos && (conv == 'x' || conv == 'X')) {
          // "0x" stays in front of the zeros.
          if (piece.size() >= 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X') &&
              width > 0 && piece.size() < static_cast<size_t>(width)) {
            // Filled to the width here, so Pad finds nothing left to do: %#08x of 255 goes from
            // "0xff" to "0x0000ff".
            piece.insert(2, static_cast<size_t>(width) - piece.size(), '0');
          }
        }
        break;
      case 'c':
        if (length == "l") AppendOne(piece, spec, va_arg(args, wint_t));
        else AppendOne(piece, "%c", va_arg(args, int));
        zero = false;
        break;
      case 's': {
        if (length == "l") {
          const wchar_t* w = va_arg(args, const wchar_t*);
          AppendOne(piece, spec, w ? w : L"(null)");
        } else {
          const char* s = va_arg(args, const char*);
          if (!s) s = "(null)";
          // With a precision, the text need not be terminated: strnlen looks at no more than that
          // many bytes.
          size_t n = precision >= 0 ? strnlen(s, static_cast<size_t>(precision)) : std::strlen(s);
          piece.assign(s, n);
        }
        zero = false;
        break;
      }
      case 'p':
        AppendOne(piece, spec, va_arg(args, void*));
        zero = false;
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        double v;
        if (length == "L") v = static_cast<double>(va_arg(args, long double));
        else v = va_arg(args, double);
        std::string s = spec;
        // The value is a double by now, so the L just before the conversion letter has to go:
        // "%.3Le" becomes "%.3e".
        if (length == "L") s.erase(s.size() - 2, 1);
        AppendOne(piece, s, v);
        // %f writes no exponent and %a a binary one after 'p', so both are left out.
        if (conv != 'a' && conv != 'A' && conv != 'f' && conv != 'F') WidenExponent(piece);
        // inf and nan are padded with blanks, not zeros.
        if (!std::isfinite(v)) zero = false;
        break;
      }
      case 'n':
        // Writing through a pointer taken from the argument list is never done.
        (void)va_arg(args, void*);
        continue;
      default:
        // An unknown conversion is copied out as written, without padding and without taking a
        // value for it.
        out.append(start, static_cast<size_t>(p - start));
        continue;
    }
    Pad(piece, width, left, zero);
    out += piece;
  }
  return true;
}

}  // namespace

int Rand() {
  // The unsigned product wraps modulo 2^32. From state 1 it gives 2745024, and 2745024 >> 16 is
  // 41.
  t_randState = t_randState * 214013u + 2531011u;
  return static_cast<int>((t_randState >> 16) & 0x7FFFu);
}

void Srand(uint32_t seed) { t_randState = seed; }

int Vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  std::string text;
  va_list copy;
  va_copy(copy, args);
  bool ok = format && FormatInto(text, format, copy);
  va_end(copy);
  if (buffer && size > 0) {
    // A malformed format leaves an empty text, not the part formatted before it failed.
    size_t n = ok ? std::min(text.size(), size - 1) : 0;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  if (!ok) return -1;
  return text.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(text.size());
}

int Snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = Vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

std::string VFormat(const char* format, va_list args) {
  std::string text;
  va_list copy;
  va_copy(copy, args);
  // A malformed format gives the same empty string as an empty result; Vsnprintf tells them apart
  // with -1.
  if (!format || !FormatInto(text, format, copy)) text.clear();
  va_end(copy);
  return text;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  return text;
}

std::string FormatE3(double value, int precision, bool forceSign, bool upper) {
  if (precision < 0) precision = 0;
  if (precision > 60) precision = 60;
  const char* spec = forceSign ? (upper ? "%+.*E" : "%+.*e") : (upper ? "%.*E" : "%.*e");
  return Format(spec, precision, value);
}

size_t Strftime(char* buffer, size_t size, const char* format, const std::tm* time) {
  if (!buffer || size == 0) return 0;
  // Callers find an empty string when the format or the time is null.
  buffer[0] = '\0';
  if (!format || !time) return 0;
  locale_t c = CLocale();
  return c ? strftime_l(buffer, size, format, time, c) : std::strftime(buffer, size, format, time);
}

double Strtod(const char* text, char** end) {
  locale_t c = CLocale();
  return c ? strtod_l(text, end, c) : std::strtod(text, end);
}

void ApplyFloatEnvironment() {
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
  // Flags are cleared and traps disabled first; on x87 an exception flag still set would trap at a
  // later floating-point instruction once unmasked.
  fedisableexcept(FE_ALL_EXCEPT);
  if (g_floatTraps.load(std::memory_order_relaxed)) feenableexcept(FE_INVALID | FE_DIVBYZERO);
}

void SetFloatTraps(bool enabled) {
  g_floatTraps.store(enabled, std::memory_order_relaxed);
  // Only the calling thread changes now; others keep their masks until they apply the environment
  // again.
  ApplyFloatEnvironment();
}

bool FloatTrapsEnabled() { return g_floatTraps.load(std::memory_order_relaxed); }

void InitThreadRuntime() {
  if (locale_t c = CLocale()) uselocale(c);
  ApplyFloatEnvironment();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

}  // namespace plat::crt
