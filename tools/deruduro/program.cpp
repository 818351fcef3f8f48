/*
 * Reads the command line, words the window title and help, and picks the source to measure next.
 * The source functions work on indexes 0 to 11 into the SourceName table and put their questions
 * to the instrument through cInstrumentTalk. NextSource takes the instrument's own measurement
 * source as its starting point, so the position in the cycle is kept in the instrument and not in
 * this program.
 */
#include "tools/deruduro/program.h"

#include <algorithm>
#include <cctype>

namespace deruduro {
namespace {

constexpr const char* kLoopbackHost = "localhost";
constexpr const char* const kFourChannelModels[] = {"71215", "71225", "71235", "71245",
                                                   "71246", "71231", "71232", "71253",
                                                   "71254", "71255", "71256", "71257"};
// Index of FUNC1 in the SourceName table, the first entry after the four channels; it must follow
// that table's order.
constexpr int kFirstFunctionSource = 4;

std::string Lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can have.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The text after `key` up to the next space.
std::string ValueAfter(const std::string& lower, std::string_view key) {
  const size_t at = lower.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  // With no space after the key, find gives npos and substr cuts the oversized length at the end
  // of the string. A key that ends the line gives an empty value.
  return lower.substr(from, lower.find(' ', from) - from);
}

// On a two-channel model index 1 (CHAN2) jumps to 4 (FUNC1), and so does 2, should the instrument
// be left on CHAN3. Index 3 reaches 4 by the ordinary step, and 11 wraps to 0.
int Step(int index, bool fourChannel) {
  if (!fourChannel && (index == 1 || index == 2)) return kFirstFunctionSource;
  return (index + 1) % kSourceCount;
}

}  // namespace

std::string DefaultAddress() { return std::string("lan[") + kLoopbackHost + "]:inst0"; }

sOptions ParseOptions(std::string_view commandLine) {
  const std::string lower = Lower(commandLine);
  sOptions o;
  // A plain substring search, so the word counts wherever it stands in the line, with or without a
  // slash.
  o.help = lower.find("help") != std::string::npos;
  o.remove = lower.find("remove") != std::string::npos;
  o.address = DefaultAddress();
  if (lower.find("address=") != std::string::npos) o.address = ValueAfter(lower, "address=");
  if (lower.find("source=") != std::string::npos) {
    const std::string value = ValueAfter(lower, "source=");
    // The lowest index whose command occurs in the value wins: "source=func2" gives 5. A value
    // that matches no command leaves forcedSource at -1.
    for (int i = 0; i < kSourceCount && o.forcedSource < 0; ++i)
      if (value.find(Lower(SourceName(i).command)) != std::string::npos) o.forcedSource = i;
  }
  return o;
}

std::string WindowTitle(int source, const std::string& address) {
  std::string title = std::string("Deruduro - ") + SourceName(source).display;
  // ParseOptions has already lowered the address, so a default address typed in capitals still
  // compares equal here and adds no host.
  if (address != DefaultAddress()) {
    const size_t open = address.find('[');
    // The search for ']' starts at the '[', so the length taken below cannot be negative.
    // "lan[scope]:inst0" has them at 3 and 9 and yields "scope".
    const size_t close = address.find(']', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos)
      title += " on " + address.substr(open + 1, close - open - 1);
    else
      title += " on ";
  }
  return title;
}

bool FourChannelModel(std::string_view modelReply) {
  for (const char* model : kFourChannelModels)
    if (modelReply.find(model) != std::string_view::npos) return true;
  return false;
}

std::string HelpText() {
  return "Deruduro is a measurement utility for Lumetra oscilloscopes running Windows XP and "
         "scope software version 3.1 or later.  By default, subsequent invocations cycle "
         "through the active sources (channels, functions and memories) and through the off "
         "state, just like Fleetmeas.  If you are launching Deruduro from Fleetrun, you should "
         "always check the box marked Allow Multiple Running Copies.\n\n"
         "Deruduro has three command-line options that alter the default behavior:  \n\n"
         "The /remove option removes any previous copies of Deruduro that may be displayed on "
         "the screen prior to the current invocation.  The default behavior is to overlay "
         "previous copies until the off state has been reached, allowing measurements from "
         "multiple channels to be viewed.\n\n"
         "The /source=[ chanN | funcN | memN ] option forces Deruduro to always use the same "
         "source for its measurements.  This can be useful when launching Deruduro from "
         "dedicated menu entries.\n\n"
         "The /address=lan[nnn.nnn.nnn.nnn]:inst0 option directs Deruduro to use the scope at "
         "the given IP address.  This lets Deruduro be run on an external PC, or on one scope "
         "but measuring a different one.  Note that if you run Deruduro on an external PC, you "
         "must have the Corvane I/O Libraries installed and configured for LAN use, and you "
         "must have the file titled FixFont.fon present in the same directory where Deruduro "
         "is located.";
}

bool SourceDisplayed(cInstrumentTalk* talk, int source) {
  // Only the exact reply "1" counts as displayed, which needs a reply without header or line feed.
  return talk->Ask(std::string(SourceName(source).command) + ":DISP?") == "1";
}

int NextSource(cInstrumentTalk* talk, bool fourChannel, bool* wrapped, bool* displayed) {
  const std::string reply = talk->Ask("MEAS:SOUR?");
  const std::string first = reply.substr(0, reply.find(','));
  // A reply that matches no source starts from the last index, so that the first candidate is
  // CHAN1.
  int start = kSourceCount - 1;
  for (int i = 0; i < kSourceCount; ++i)
    if (first == SourceName(i).command) {
      start = i;
      break;
    }
  int candidate = start;
  *displayed = false;
  // The search ends at a displayed source or back at the start, so a lone displayed source finds
  // itself again. The limit on tries ends it when the start is a channel that Step skips and so
  // never returns to.
  for (int tries = 0; tries < kSourceCount; ++tries) {
    candidate = Step(candidate, fourChannel);
    *displayed = SourceDisplayed(talk, candidate);
    if (*displayed || candidate == start) break;
  }
  *wrapped = candidate <= start;
  return candidate;
}

}  // namespace deruduro
