/*
 * Turns a command line into run settings. SplitArguments cuts the line, then ParseRunSettings
 * scans the list afresh for each setting, so the order of different arguments does not matter and
 * unrecognised ones are ignored. Matching looks at the beginning or the end alone, so one argument
 * can serve two settings: "LAN.cmd" is both script and address.
 */
#include "tools/brevic/brevic_args.h"

#include <cctype>

namespace brevic {
namespace {

constexpr const char* kLoopbackHost = "localhost";
constexpr int32_t kMaxCountDigits = 9;

// Only text is upper-cased, so keyword must be given in capitals. A longer word matches too, as
// FOREVERMORE does for FOREVER.
bool BeginsWithNoCase(std::string_view text, std::string_view keyword) {
  if (text.size() < keyword.size()) return false;
  for (size_t i = 0; i < keyword.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != keyword[i]) return false;
  return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return BeginsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The value of "KEYWORD=value": the text after the first "=", case kept; none when empty.
std::optional<std::string> ValueOf(const std::vector<std::string>& args, std::string_view keyword) {
  for (const std::string& a : args) {
    if (!BeginsWithNoCase(a, keyword)) continue;
    const size_t eq = a.find('=');
    // A match without a value is passed over, so "NREPEAT= NREPEAT=3" still gives "3". Only the
    // first "=" separates: "DVALUE=a=b" gives "a=b".
    if (eq == std::string::npos || eq + 1 == a.size()) continue;
    return a.substr(eq + 1);
  }
  return std::nullopt;
}

// Decimal digits as far as they go (at most kMaxCountDigits of them).
int32_t LeadingNumber(std::string_view text) {
  // Nine digits reach 999999999 at most, which fits an int32_t, so the sum cannot overflow. "12x"
  // gives 12, and text that starts without a digit gives 0.
  int32_t v = 0;
  for (size_t i = 0; i < text.size() && i < kMaxCountDigits &&
                     std::isdigit(static_cast<unsigned char>(text[i]));
       ++i)
    v = v * 10 + (text[i] - '0');
  return v;
}

bool Has(const std::vector<std::string>& args, std::string_view keyword) {
  for (const std::string& a : args)
    if (BeginsWithNoCase(a, keyword)) return true;
  return false;
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view line) {
  // Starting with one element gives back() something to append to. An empty line therefore yields
  // one empty argument.
  std::vector<std::string> args(1);
  for (char c : line) {
    if (std::isspace(static_cast<unsigned char>(c)))
      args.emplace_back();
    else
      args.back().push_back(c);
  }
  return args;
}

std::string DefaultAddress() { return std::string("lan[") + kLoopbackHost + "]:inst0"; }

sRunSettings ParseRunSettings(const std::vector<std::string>& args) {
  sRunSettings s;
  s.address = DefaultAddress();
  for (const std::string& a : args)
    if (EndsWithNoCase(a, ".GPB") || EndsWithNoCase(a, ".CMD")) {
      s.script = a;
      break;
    }
  for (const std::string& a : args)
    if (BeginsWithNoCase(a, "GPIB") || BeginsWithNoCase(a, "LAN") || BeginsWithNoCase(a, "KVIB")) {
      s.address = a;
      break;
    }
  // A value without leading digits sets 0 rather than keeping the default; a repeat of 0 runs no
  // pass unless FOREVER is given.
  if (auto v = ValueOf(args, "NREPEAT")) s.repeat = LeadingNumber(*v);
  if (auto v = ValueOf(args, "TIMEOUT")) s.timeoutSeconds = LeadingNumber(*v);
  s.substitution = ValueOf(args, "DVALUE");
  s.forever = Has(args, "FOREVER");
  s.window = Has(args, "VERBOSE") || Has(args, "DEBUG");
  return s;
}

std::string UsageText() {
  return "Brevic: sends a script of instrument commands line by line\r\n"
         "\r\n"
         "<script>.gpb \t Script Filename (required)\r\n"
         "<GPIB Address> \t recognizes GPIB or LAN as prefix (" +
         DefaultAddress() +
         " is default)\r\n"
         "FOREVER \t loop script file forever (optional)\r\n"
         "NREPEAT=<n> \t loop script file <n> times (optional)\r\n"
         "DEBUG  \t\t output commands issued and query results\r\n"
         "DVALUE=<string> \t Replace any instances of %d with <string>\r\n"
         "TIMEOUT=<n> \t Sets the timeout to n seconds (Default is 15 seconds)";
}

}  // namespace brevic
