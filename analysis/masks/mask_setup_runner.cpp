/*
 * Runs the SETUP block of a mask file by turning its lines into instrument commands sent through
 * the neighbours' ExecuteCommand. RunMaskSetup takes the lines in order, puts the mask test source
 * and trigger channel in place of their placeholders, and has ClassifySetupLine sort the result
 * into run, skip, query or refused. Only a line judged to run is executed, and the error queue is
 * read right after it so that an error is reported with its line. Reports go through Runner, which
 * queues them for a remote load and otherwise asks the user whether to go on. The source is read
 * once, before the first line, and the whole block uses that value.
 */
#include "analysis/masks/mask_setup_runner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <vector>

#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_settings_ids.h"
#include "analysis/masks/mask_tokens.h"
#include "settings/control_db.h"
#include "settings/control_values.h"

namespace mask_setup_runner {

constexpr size_t kMaxHeaders = 10;
constexpr size_t kMaxHeaderLength = 31;
constexpr const char* kQueryRefused = "Query not allowed!";
constexpr const char* kCommandRefused = "Command not allowed!";
constexpr const char* kErrorQuery = ":SYST:ERR? STRING;";
constexpr int32_t kErrorQueries = 2;

struct Keyword {
  const char* shortForm;
  const char* longForm;  // null: the same as the short form
};

// Only the two exact spellings match: "CHAN" and "CHANNEL" do, "CHANN" does not. The keywords are
// in capitals, so the header must already have been through Upper.
bool Matches(const std::string& header, const Keyword& k) {
  return header == k.shortForm || (k.longForm != nullptr && header == k.longForm);
}

// A header with a numeric suffix ("CHAN1", "FUNCTION2") matches the keyword without it.
bool MatchesTree(const std::string& header, const Keyword& k) {
  // Only digits at the end are dropped, so a header of digits alone becomes empty and matches no
  // tree.
  std::string stem = header;
  while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
  return Matches(stem, k);
}

// The settings trees a SETUP block may set.
constexpr Keyword kTrees[] = {
    {"CHAN", "CHANNEL"}, {"EXT", "EXTERNAL"}, {"TIM", "TIMEBASE"}, {"TRIG", "TRIGGER"},
    {"ACQ", "ACQUIRE"},  {"DISP", "DISPLAY"}, {"FUNC", "FUNCTION"}, {"MEAS", "MEASURE"},
    {"MARK", "MARKER"},  {"HIST", "HISTOGRAM"}, {"MTES", "MTEST"}, {"VIEW", nullptr},
    {"BLAN", "BLANK"}};

constexpr Keyword kRefusedFirst[] = {{"DISK", nullptr}, {"SELF", "SELFTEST"},
                                     {"CAL", "CALIBRATE"}, {"WAV", "WAVEFORM"},
                                     {"HARD", "HARDCOPY"}, {"UTIL", "UTILITY"}};

constexpr Keyword kMtest{"MTES", "MTEST"};
constexpr Keyword kSystem{"SYST", "SYSTEM"};
struct RefusedRow {
  Keyword first;
  Keyword second;
  Keyword third;  // shortForm null: none
};
constexpr Keyword kNone{nullptr, nullptr};
// The MTES rows carve exceptions out of a tree that kTrees allows; without them these commands
// would run. The SYST and "*" headers are in no allowed tree, so they would end as refused even
// without a row.
constexpr RefusedRow kRefusedRows[] = {
    {kMtest, {"ENAB", "ENABLE"}, kNone},      {kMtest, {"STAR", "START"}, kNone},
    {kMtest, {"STOP", nullptr}, kNone},       {kMtest, {"ALIG", "ALIGN"}, kNone},
    {kMtest, {"RUM", "RUMODE"}, kNone},       {kMtest, {"DEL", "DELETE"}, kNone},
    {kMtest, {"AMAS", "AMASK"}, {"CRE", "CREATE"}},
    {kMtest, {"AMAS", "AMASK"}, {"SAVE", nullptr}},
    {kMtest, {"AMAS", "AMASK"}, {"STOR", "STORE"}},
    {kMtest, {"LOAD", nullptr}, kNone},       {kSystem, {"DATE", nullptr}, kNone},
    {kSystem, {"DSP", nullptr}, kNone},       {kSystem, {"SET", "SETUP"}, kNone},
    {kSystem, {"LANG", "LANGUAGE"}, kNone},   {kSystem, {"DEB", "DEBUG"}, kNone},
    {kSystem, {"TIME", nullptr}, kNone},      {{"*ESE", nullptr}, kNone, kNone},
    {{"*OPC", nullptr}, kNone, kNone},        {{"*RCL", nullptr}, kNone, kNone},
    {{"*RST", nullptr}, kNone, kNone},        {{"*SAV", nullptr}, kNone, kNone},
    {{"*SRE", nullptr}, kNone, kNone},        {{"*TRG", nullptr}, kNone, kNone},
    {{"*WAI", nullptr}, kNone, kNone}};

std::string Upper(std::string_view text) {
  std::string u(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The command headers of one command: up to the first blank (or else the first ";"), a leading
// ":" dropped, split at ":"; at most 10 headers of 31 characters.
std::vector<std::string> Headers(std::string_view command) {
  size_t stop = command.find(' ');
  if (stop == std::string_view::npos) stop = command.find(';');
  std::string_view head = command.substr(0, stop);
  if (!head.empty() && head.front() == ':') head.remove_prefix(1);
  std::vector<std::string> headers;
  // At least one header is pushed, if only an empty one. For ":MTES:SOUR CHAN1" the result is
  // "MTES" and "SOUR".
  while (headers.size() < kMaxHeaders) {
    const size_t colon = head.find(':');
    // With no colon left, find returns npos, and min then cuts at the length limit, so the last
    // header needs no case of its own.
    headers.push_back(Upper(head.substr(0, std::min(colon, kMaxHeaderLength))));
    if (colon == std::string_view::npos) break;
    head.remove_prefix(colon + 1);
  }
  return headers;
}

bool RowMatches(const RefusedRow& row, const std::vector<std::string>& h) {
  const Keyword* keys[] = {&row.first, &row.second, &row.third};
  for (size_t i = 0; i < 3; ++i) {
    // An empty key ends the row as a match, so headers beyond the row's keys are ignored. MTES
    // with LOAD is refused whatever follows, while MTES with AMAS is refused only when the third
    // header is CRE, SAVE or STOR, or their long forms.
    if (keys[i]->shortForm == nullptr) return true;
    if (i >= h.size() || !Matches(h[i], *keys[i])) return false;
  }
  return true;
}

// The order of the tests decides the verdict: skips come first, then the refusals, and the allowed
// trees last. The refusals must precede the trees because MTES appears in both.
eSetupLineVerdict ClassifyCommand(std::string_view command, const std::string& line,
                                  bool modeless) {
  const std::vector<std::string> h = Headers(command);
  if (modeless && h.size() >= 2 && h[0].find("ACQ") != std::string::npos &&
      h[1].find("MODE") != std::string::npos && line.find(" ETIM") != std::string::npos)
    return eSetupLineVerdict::kSkip;
  if (h.size() >= 2 && Matches(h[0], {"DISP", "DISPLAY"}) && Matches(h[1], {"PERS", "PERSISTENCE"}))
    return eSetupLineVerdict::kSkip;
  for (const Keyword& k : kRefusedFirst)
    if (!h.empty() && Matches(h[0], k)) return eSetupLineVerdict::kRefused;
  for (const RefusedRow& row : kRefusedRows)
    if (RowMatches(row, h)) return eSetupLineVerdict::kRefused;
  for (const Keyword& k : kTrees)
    if (!h.empty() && MatchesTree(h[0], k)) return eSetupLineVerdict::kRun;
  // A header found in no table is refused, so a new settings tree has to be added to kTrees before
  // a block can set it.
  return eSetupLineVerdict::kRefused;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not replaced again and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The first number in the line's argument (after the headers), or -1.
int32_t FirstArgumentNumber(const std::string& line) {
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return -1;
  // The scan starts at the blank, so a digit in a header is not taken for the argument:
  // ":MTES:SOUR FUNC2" gives 2.
  for (size_t i = blank; i < line.size(); ++i)
    if (std::isdigit(static_cast<unsigned char>(line[i])))
      return static_cast<int32_t>(std::strtol(line.c_str() + i, nullptr, 10));
  return -1;
}

struct Runner {
  const std::string& path;
  cMaskNeighbours& nb;
  bool remote;
  int32_t source;
  int32_t triggerChannel;
  bool modeless;

  // Reports a failed or refused line; false when the block is to end (Cancel).
  bool Report(int32_t number, const std::string& line, const std::string& error) {
    // A remote load has nobody to answer a box, so the error is queued and the block goes on.
    if (remote) {
      nb.QueueRemoteError(number, line);
      return true;
    }
    const std::string text = "Mask setup error\nFile: " + path + "\n" + line + "\n" + error +
                             "\nTo continue with remaining setup press OK";
    return nb.MessageBox(text, kMaskBoxOkCancel) != kMaskAnswerCancel;
  }

  // The errors the command left in the queue; false when the block is to end.
  bool ReadErrors(const std::string& line) {
    for (int32_t i = 0; i < kErrorQueries; ++i) {
      const std::string reply = nb.ExecuteCommand(kErrorQuery);
      const int32_t number = static_cast<int32_t>(std::strtol(reply.c_str(), nullptr, 10));
      // Zero means no error. A reply such as -113,"Undefined header" gives the number -113 and,
      // after the comma and without quotes, the text for the report.
      if (number == 0) continue;
      const size_t comma = reply.find(',');
      std::string text = comma == std::string::npos ? reply : reply.substr(comma + 1);
      ReplaceAll(text, "\"", "");
      if (!Report(number, line, text)) return false;
    }
    return true;
  }

  // Line numbers count from 1 and source ids from 0 or 44, hence the offsets: source 45 is
  // function 2, so an argument of 1 brings the warning and 2 does not.
  void WarnForcedSource(const std::string& line) {
    if (IsRecallPromptSuppressed()) return;
    const int32_t number = FirstArgumentNumber(line);
    if (IsMaskFunctionSource(source) && number != source - kMaskFirstFunctionSource + 1)
      nb.MessageBox("Warning: Mask file load forced Mask test source to Function " +
                        std::to_string(source - kMaskFirstFunctionSource + 1) + ".\n",
                    kMaskBoxOk);
    else if (IsMaskChannelSource(source) && number != source + 1)
      nb.MessageBox("Warning: Mask file load forced Mask test source to Channel " +
                        std::to_string(source + 1) + ".\n",
                    kMaskBoxOk);
  }

  static bool IsRecallPromptSuppressed() { return MaskFileState().startupRestore; }
};

}  // namespace mask_setup_runner

eSetupLineVerdict ClassifySetupLine(const std::string& line, bool acquisitionModeless) {
  using mask_setup_runner::ClassifyCommand;
  if (line.find('?') != std::string::npos) return eSetupLineVerdict::kQuery;
  if (line.size() > kMaskSetupLineMax) return eSetupLineVerdict::kRefused;
  // Every command of the line is judged; one refused refuses the line.
  eSetupLineVerdict verdict = eSetupLineVerdict::kSkip;
  std::string_view rest(line);
  while (!rest.empty()) {
    const size_t semi = rest.find(';');
    std::string_view command = rest.substr(0, semi);
    while (!command.empty() && command.front() == ' ') command.remove_prefix(1);
    if (!command.empty()) {
      const eSetupLineVerdict v = ClassifyCommand(command, line, acquisitionModeless);
      if (v == eSetupLineVerdict::kRefused) return v;
      // Run outweighs skip: the line is skipped only if none of its commands is to run, and
      // otherwise it is sent whole.
      if (v == eSetupLineVerdict::kRun) verdict = v;
    }
    // This exit must come before the removal below, since npos + 1 wraps to 0 and the loop would
    // never advance.
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return verdict;
}

void RunMaskSetup(const std::string& path, std::string& text, size_t position) {
  using namespace mask_setup_runner;
  cMaskNeighbours& nb = MaskNeighbours();
  sMaskFileState& files = MaskFileState();
  files.setupDone = false;
  // Errors left from before are cleared, so that ReadErrors does not blame them on the first line
  // of the block.
  nb.ExecuteCommand("*CLS;");
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  Runner r{path, nb, files.remote, source,
           IsMaskChannelSource(source) ? source + 1
                                       : GetControlInt(kMaskGroup, kMaskTriggerChannelId) + 1,
           nb.FamilyWithoutAcquisitionMode()};
  const std::string channel = std::to_string(r.triggerChannel);
  const bool function = IsMaskFunctionSource(source);

  std::deque<std::string> inserted;  // lines that run before the next line of the text
  size_t pos = position;
  std::string line;
  while (true) {
    if (!inserted.empty()) {
      line = inserted.front();
      inserted.pop_front();
    } else if (!NextSetupLine(text, pos, &pos, &line)) {
      break;
    }
    if (line.empty()) continue;
    // Tested inside the loop, so a block without any non-empty line ends without the message.
    if (!IsMaskChannelSource(source) && !function) {
      if (!files.remote)
        nb.MessageBox("Mask setup error:\n Invalid Mask Test Source.  Please Load the mask again "
                      "and select a valid source.",
                      kMaskBoxOk);
      break;
    }
    const std::string upper = Upper(line);
    if (upper == "SETUP") continue;
    if (upper == "END_SETUP") break;
    // This must precede the plain %D replacements, which would otherwise turn "TRIGCH%D" into
    // "TRIGCH1" instead of a channel name.
    ReplaceAll(line, "TRIGCH%D", "CHAN" + channel);
    if (function) {
      line = Upper(line);
      const std::string functionText = "FUNC" + std::to_string(source - kMaskFirstFunctionSource + 1);
      if (line.rfind(":TRIG", 0) == 0) {
        ReplaceAll(line, "%D", channel);
      } else if (line.rfind(":ACQ:AMSR CHAN%D", 0) == 0) {
        line = ":ACQ:AMSR CHAN2";
      } else if (line.find("CHAN%") != std::string::npos) {
        // Range and offset go to the function and also to the trigger channel. With source 45 and
        // trigger channel 2, ":CHAN%D:RANG 1" runs as ":FUNC2:RANG 1", then the queued
        // ":CHAN2:RANG 1" follows. The copy holds no placeholder any more, so it is not queued a
        // second time.
        if (line.find("CHAN%D:RANG") != std::string::npos ||
            line.find("CHAN%D:OFFS") != std::string::npos) {
          std::string copy = line;
          ReplaceAll(copy, "%D", channel);
          inserted.push_back(copy);
        }
        ReplaceAll(line, "CHAN%D", functionText);
      }
    }
    const std::string sourceText = std::to_string(source + 1);
    if (line.find("%d") != std::string::npos)
      ReplaceAll(line, "%d", sourceText);
    else
      ReplaceAll(line, "%D", sourceText);

    // Judged only after the replacements, because a header still reading "CHAN%D" does not end in
    // a digit and would match no tree.
    const eSetupLineVerdict verdict = ClassifySetupLine(line, r.modeless);
    if (verdict == eSetupLineVerdict::kSkip) continue;
    if (verdict != eSetupLineVerdict::kRun) {
      const bool go = r.Report(kMaskSetupRefusedError, line,
                               verdict == eSetupLineVerdict::kQuery ? kQueryRefused : kCommandRefused);
      if (!go) break;
      continue;
    }
    const std::vector<std::string> h = Headers(line);
    if (h.size() >= 2 && Matches(h[0], kMtest) && Matches(h[1], {"SOUR", "SOURCE"}))
      r.WarnForcedSource(line);
    nb.ExecuteCommand(line + ";\n");
    FlushControlChanges();
    if (!r.ReadErrors(line)) break;
  }
  // Set on every way out of the loop, including Cancel and an invalid source: it tells that the
  // block has ended, not that each line succeeded.
  files.setupDone = true;
}
