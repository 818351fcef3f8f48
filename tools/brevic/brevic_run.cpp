/*
 * Plays a script file to an instrument over one tiol session. RunScript opens the session before
 * the file, and script lines pass through NextLine, Substitute and Send. The sRunFlags object is
 * shared with the caller: the run holds running true during the script passes and polls cancel
 * between commands. Passing a null box silences an exchange, which keeps the run's own commands
 * out of the output.
 */
#include "tools/brevic/brevic_run.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "tools/iolib/tiol.h"

namespace brevic {
namespace {

constexpr int32_t kMsPerSecond = 1000;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kMinutesPerHour = 60;

enum class eLine { kLine, kEnd, kTooLong };

// The next line without its line end.
eLine NextLine(std::ifstream& in, std::string* line) {
  line->clear();
  if (!std::getline(in, *line)) return eLine::kEnd;
  // getline removes only the LF, and the file is opened in binary mode, so the CR of a CR LF line
  // is taken off here before the length is measured.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return line->size() > kMaxScriptLine ? eLine::kTooLong : eLine::kLine;
}

// Only the very start of the line counts: an indented "//" is sent as a command.
bool IsComment(std::string_view line) {
  return line.substr(0, 2) == "//" || line.substr(0, 1) == "#";
}

void Show(const OutputBox& box, std::string_view text) {
  if (box) box(text);
}

// One exchange: the text as a message, and for a query its reply in pieces.
int32_t Send(tiol::Session session, std::string_view text, const OutputBox& box) {
  int32_t r = tiol::Write(session, text.data(), text.size(), true, nullptr);
  Show(box, text);
  if (r != 0) return r;
  if (text.find('?') == std::string_view::npos) return 0;
  std::vector<char> piece(kReplyPiece);
  bool first = true;
  // Reading goes on until the reply ends, so no rest is left for the next query. A reply of 2500
  // bytes that fills each piece takes reads of 1024, 1024 and 452, and only the first is shown.
  for (;;) {
    int32_t reason = 0;
    size_t n = 0;
    r = tiol::Read(session, piece.data(), piece.size(), &reason, &n);
    if (first && box && n > 0 && piece[0] != '#')
      Show(box, ">>> " + std::string(piece.data(), n - 1));
    first = false;
    if (r != 0 || reason != iolib::kReasonBufferFull) return r;
  }
}

}  // namespace

std::string Substitute(std::string_view line, std::string_view value) {
  std::string out(line);
  size_t at = 0;
  while ((at = out.find("%d", at)) != std::string::npos) {
    out.replace(at, 2, value);
    // Without this step a value that itself contains "%d" would be replaced without end.
    at += value.size();
  }
  return out;
}

int RunScript(const sRunSettings& s, const OutputBox& box, sRunFlags* flags) {
  if (!s.script) return -1;
  const auto start = std::chrono::steady_clock::now();
  bool failed = false;
  const tiol::Session session = tiol::Open(s.address.c_str());
  if (session == 0) failed = true;
  std::ifstream script;
  if (session != 0) {
    tiol::SetTimeout(session, s.timeoutSeconds * kMsPerSecond);
    tiol::DeviceClear(session);
    Send(session, "*CLS", nullptr);
    Send(session, "*IDN?", nullptr);
    script.open(*s.script, std::ios::binary);
    if (!script) failed = true;
  }
  if (session != 0 && script) {
    flags->running = true;
    int64_t issued = 0;
    int32_t pass = 0;
    bool go = true;
    std::string problem;
    while ((pass < s.repeat || s.forever) && go) {
      std::string line;
      int32_t number = 0;
      for (;;) {
        const eLine got = NextLine(script, &line);
        ++number;
        if (got == eLine::kEnd) break;
        if (got == eLine::kTooLong) {
          problem = "Line " + std::to_string(number) + " is longer than " +
                    std::to_string(kMaxScriptLine) + " characters";
          go = false;
          break;
        }
        if (IsComment(line)) continue;
        const std::string text = s.substitution ? Substitute(line, *s.substitution) : line;
        // NextLine limited the raw line, but substitution can lengthen it, so the message is
        // measured again.
        if (text.size() > iolib::kMaxMessageBytes) {
          problem = "Line " + std::to_string(number) + " is too long after substitution";
          go = false;
          break;
        }
        ++issued;
        Send(session, text, box);
        // The next line waits for this reply, and a failed query ends the run. A cancel set
        // meanwhile takes effect only once the exchange is over.
        go = Send(session, "*opc?", nullptr) == 0;
        if (flags->cancel || !go) break;
      }
      if (flags->cancel) break;
      // Reading to the end left eofbit and failbit set; without clear() the later reads would fail
      // and the next pass would send nothing.
      script.clear();
      script.seekg(0);
      tiol::DeviceClear(session);
      ++pass;
    }
    // A cancel outranks a failed exchange, so a cancelled run returns 0.
    failed = !go && !flags->cancel;
    Show(box, " ");
    if (!problem.empty()) Show(box, problem);
    Show(box, std::to_string(issued) + " commands issued");
    Show(box, flags->cancel ? "Script cancelled by user"
              : go          ? "Script completed successfully"
                            : "Script execution failed");
    flags->running = false;
  }
  if (session != 0) tiol::Close(session);
  // Seconds left over are not shown: 3725 seconds print as 1 hours 2 minutes.
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count();
  char total[64];
  std::snprintf(total, sizeof total, "Total Time %d hours %d minutes",
                static_cast<int>(seconds / kSecondsPerHour),
                static_cast<int>((seconds / kSecondsPerMinute) % kMinutesPerHour));
  Show(box, total);
  return failed ? 1 : 0;
}

}  // namespace brevic
