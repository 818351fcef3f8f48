/*
 * Turns the text of signals.conf into the sources of the simulated inputs. Parsing starts from the
 * defaults, not from the sources in force, so a setting absent from the text falls back to its
 * default. Lines apply in order, a later one overriding an earlier one, and a rejected setting
 * only flags its input until the end.
 */
#include "sim/signals_conf.h"

namespace sim {
namespace {

// The result is a view into the argument's characters; stripping "\r" lets CRLF text parse.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

SignalSet DefaultSignals() {
  SignalSet s;
  for (int32_t i = 0; i < kSimInputs; ++i) s[static_cast<size_t>(i)] = sSignal::Default(i);
  return s;
}

int32_t InputOfName(std::string_view name) {
  // "ch3" and "3" both give 2; a bare "ch" or "ch12" fails the length check, made before name[0]
  // is read.
  if (name.substr(0, 2) == "ch") name.remove_prefix(2);
  if (name.size() != 1 || name[0] < '1' || name[0] > '0' + kSimInputs) return -1;
  return name[0] - '1';
}

SignalSet ParseSignalsConf(std::string_view text, const SignalSet& previous,
                           std::vector<std::string>& errors) {
  SignalSet out = DefaultSignals();
  std::array<bool, kSimInputs> bad{};
  int32_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so messages match the file's own
    // numbering.
    ++number;
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    auto complain = [&](const std::string& why) {
      errors.push_back("signals.conf line " + std::to_string(number) + ": " + why);
    };
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      complain("no \"=\" in \"" + std::string(line) + "\"");
      continue;
    }
    const std::string_view name = Trim(line.substr(0, eq));
    const std::string value(Trim(line.substr(eq + 1)));
    const auto dot = name.find('.');
    const int32_t input = dot == std::string_view::npos ? -1 : InputOfName(name.substr(0, dot));
    if (input < 0) {
      complain("\"" + std::string(name) + "\" names no input (ch1.kind ... ch4.probe)");
      continue;
    }
    std::string why;
    if (!out[static_cast<size_t>(input)].Set(std::string(name.substr(dot + 1)), value, why)) {
      complain(why + "; ch" + std::to_string(input + 1) + " keeps its source");
      bad[static_cast<size_t>(input)] = true;
    }
  }
  // Restoring last discards an input's good lines too: after "ch1.freq = 2e3" and an unknown
  // ch1.kind, ch1 is wholly its previous source.
  for (size_t i = 0; i < out.size(); ++i)
    if (bad[i]) out[i] = previous[i];
  return out;
}

}  // namespace sim
