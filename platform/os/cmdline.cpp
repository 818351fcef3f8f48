#include "platform/os/cmdline.h"

namespace plat::cmdline {
namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  const size_t n = text.size();
  size_t pos = 0;

  // The program name: no backslash rules, only a leading pair of quotes.
  std::string prog;
  if (text[0] == '"') {
    pos = 1;
    while (pos < n && text[pos] != '"') prog += text[pos++];
    if (pos < n) ++pos;
  } else {
    while (pos < n && !IsBlank(text[pos])) prog += text[pos++];
  }
  out.push_back(std::move(prog));
  while (pos < n && IsBlank(text[pos])) ++pos;

  // The arguments. `quotes` counts the quotes of the current run: 1 while quoting; a run of
  // three gives a literal quote and ends the quoting; a run of two opens and closes at once.
  std::string arg;
  bool inArg = false;
  int quotes = 0;
  size_t backslashes = 0;
  while (pos < n) {
    const char c = text[pos];
    if (IsBlank(c) && quotes == 0) {
      out.push_back(std::move(arg));
      arg.clear();
      inArg = false;
      backslashes = 0;
      while (pos < n && IsBlank(text[pos])) ++pos;
      continue;
    }
    inArg = true;
    if (c == '\\') {
      arg += c;
      ++backslashes;
      ++pos;
      continue;
    }
    if (c != '"') {
      arg += c;
      backslashes = 0;
      ++pos;
      continue;
    }
    if (backslashes % 2 == 0) {
      arg.resize(arg.size() - backslashes / 2);  // 2n backslashes: n, and the quote counts
      ++quotes;
    } else {
      arg.resize(arg.size() - backslashes / 2 - 1);  // 2n+1: n and a literal quote
      arg += '"';
    }
    backslashes = 0;
    ++pos;
    while (pos < n && text[pos] == '"') {
      if (++quotes == 3) {
        arg += '"';
        quotes = 0;
      }
      ++pos;
    }
    if (quotes == 2) quotes = 0;
  }
  if (inArg) out.push_back(std::move(arg));
  return out;
}

std::string QuoteArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');  // each backslash doubled, then the quote escaped
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');  // before the closing quote, backslashes double
  out += '"';
  return out;
}

std::string Join(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (i == 0) {
      if (a.empty() || a.find_first_of(" \t") != std::string::npos) out += '"' + a + '"';
      else out += a;
    } else {
      out += ' ';
      out += QuoteArgument(a);
    }
  }
  return out;
}

std::string ArgumentText(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i) out += ' ';
    bool blanks = a.empty() || a.find_first_of(" \t") != std::string::npos;
    if (blanks && a.find('"') == std::string::npos) out += '"' + a + '"';
    else out += a;
  }
  return out;
}

}  // namespace plat::cmdline
