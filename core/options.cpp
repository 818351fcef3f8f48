/*
 * Finds option words in the command text, cuts them out and turns them into switches. FindOption
 * locates a word, and the three readers decide how much is cut with it: the word alone, a number
 * or a quoted text. ParseCmdOptions takes the trace level and the idn text first, then walks a
 * table of plain words, and last adjusts two switches that depend on others. The command text is
 * shared working state: a successful reader shortens it for those after it. ApplyMarkerFiles
 * belongs after ParseCmdOptions, because it tests the modes the options have set.
 */
#include "core/options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/os/file.h"

sCmdSwitches g_CmdSwitches;
std::atomic<int32_t> g_HwPresent{1};
std::atomic<int32_t> g_RemoteGpib{1};
const char* g_pIdnText = nullptr;
std::atomic<int32_t> g_AppExiting{0};
const char* g_pWindowsDir = "C:\\windows";
const char* g_pSystemDir = "C:\\windows\\system32";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The option's dash (or slash), or null. `wordEnd` receives the character after the word.
char* FindOption(char* cmdLine, const char* word, char** wordEnd) {
  // An empty word is refused because comparing zero characters succeeds, so a lone dash would
  // count as a match.
  if (!cmdLine || !word || !*word) return nullptr;
  const size_t n = std::strlen(word);
  for (char* p = cmdLine; *p; ++p) {
    if (*p != '-' && *p != '/') continue;
    // strncmp stops at the terminator, so a dash close to the end of the text is not read past. A
    // failed match moves on to the next dash: in "-locked -lock" the second word is the one found
    // for "lock".
    if (std::strncmp(p + 1, word, n) != 0) continue;
    char* end = p + 1 + n;
    if (*end == '\0' || IsBlank(*end) || *end == '=') {
      *wordEnd = end;
      return p;
    }
  }
  return nullptr;
}

// Removes [from, to) from the text; the rest, with its terminator, moves down.
void Cut(char* from, char* to) { std::memmove(from, to, std::strlen(to) + 1); }

char* NextBlankOrEnd(char* p) {
  while (*p && !IsBlank(*p)) ++p;
  return p;
}

// strtol of a 32-bit long: the value, limited to the 32-bit range on overflow.
int32_t ReadNumber(const char* text) {
  // The base comes from the prefix alone: "0x1F" gives 31, while "010" gives 10 and not octal 8.
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  // Reading stops at the first character that is not a digit of the base, so "12ab" gives 12 and a
  // text without digits gives 0. The wide type leaves room to see a 32-bit overflow.
  long long v = std::strtoll(text, nullptr, base);
  // "3000000000" and "0xFFFFFFFF" both exceed the range and become 2147483647; the hexadecimal one
  // does not wrap to -1.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t HasCmdOption(char* cmdLine, const char* word) {
  char* end = nullptr;
  char* dash = FindOption(cmdLine, word, &end);
  if (!dash) return 0;
  // The blanks on both sides stay, so "a -lock b" keeps two blanks between a and b.
  Cut(dash, end);
  return 1;
}

// For "-trace=0x10 -et" the value is 16 and " -et" remains.
int32_t GetCmdOptionInt(char* cmdLine, const char* word, int32_t* value) {
  char* end = nullptr;
  char* dash = FindOption(cmdLine, word, &end);
  if (!dash) return 0;
  int32_t v = 0;
  if (*end == '=') {
    // The value is the rest of the option's word; it goes with the option.
    char* valueEnd = NextBlankOrEnd(end + 1);
    // The value is ended in place for ReadNumber. The saved character has to be back before Cut
    // runs, since Cut moves the text up to the first terminator and would drop the options that
    // follow.
    char saved = *valueEnd;
    *valueEnd = '\0';
    v = ReadNumber(end + 1);
    *valueEnd = saved;
    end = valueEnd;
  }
  Cut(dash, end);
  // Without a match this is not reached, so the caller's variable keeps its old content.
  if (value) *value = v;
  return 1;
}

int32_t GetCmdOptionString(const char* word, char* cmdLine, char* buffer, size_t size) {
  char* end = nullptr;
  char* dash = FindOption(cmdLine, word, &end);
  if (!dash) return 0;
  if (*end == '=') {
    char* open = std::strchr(end + 1, '"');
    char* close = open ? std::strchr(open + 1, '"') : nullptr;
    if (close) {
      const size_t len = static_cast<size_t>(close - open - 1);
      // The strict comparison leaves a byte for the terminator: in the 10 bytes of idn, 9
      // characters fit and 10 are refused.
      const bool fits = buffer && len < size;
      if (fits) {
        std::memcpy(buffer, open + 1, len);
        buffer[len] = '\0';
      }
      // The cut has to follow the copy, as it moves later text over the quoted characters.
      Cut(dash, close + 1);
      return fits ? 1 : 0;
    }
  }
  // Found without a usable value: the option's word goes, nothing is taken.
  Cut(dash, NextBlankOrEnd(end));
  return 0;
}

int32_t FileExists(const char* path) {
  if (!path || !*path) return 0;
  plat::crt::File f;
  if (!f.Open(path, "r")) return 0;
  f.Close();
  return 1;
}

void ParseCmdOptions(char* cmdLine, sCmdSwitches* out) {
  sCmdSwitches& s = *out;
  int32_t level = 0;
  // When "hwdebug" is found, "trace" is not looked for: "-hwdebug=3 -trace=5" sets level 3 and
  // leaves "-trace=5" in the text.
  if (GetCmdOptionInt(cmdLine, "hwdebug", &level) || GetCmdOptionInt(cmdLine, "trace", &level)) {
    // A bare word, or the value 0, still switches tracing on, at level 1.
    s.hwTraceLevel = level != 0 ? level : 1;
  }
  // Read before the table, so a word such as -lock inside the quoted text is already cut when the
  // table's words are looked up.
  s.hasIdn = GetCmdOptionString("idn", cmdLine, s.idn, sizeof(s.idn));
  if (!s.hasIdn) s.idn[0] = '\0';

  // The rest, in the table's order: (word, switch, value when given).
  struct Entry {
    const char* word;
    // A pointer to a member lets one loop set whichever switch the row names.
    int32_t sCmdSwitches::*field;
    int32_t whenGiven;
  };
  static const Entry kTable[] = {
      {"enableasciiimport", &sCmdSwitches::enableAsciiImport, 1},
      {"debugknobs", &sCmdSwitches::debugKnobs, 1},
      {"alwayssavesetups", &sCmdSwitches::alwaysSaveSetups, 1},
      {"forcenonvram", &sCmdSwitches::forceNoNvram, 1},
      {"noscope", &sCmdSwitches::hwPresent, 0},
      {"nokvib", &sCmdSwitches::remoteGpib, 0},
      {"tolvi", &sCmdSwitches::tolvi, 1},
      {"disableoverload", &sCmdSwitches::disableOverload, 1},
      {"deepstop", &sCmdSwitches::deepStop, 1},
      {"internal", &sCmdSwitches::internalMode, 1},
      {"kill", &sCmdSwitches::kill, 1},
      {"service", &sCmdSwitches::serviceMode, 1},
      {"et", &sCmdSwitches::et, 1},
      {"newfeatures", &sCmdSwitches::newFeatures, 1},
      {"noquilloninit", &sCmdSwitches::noQuillonInit, 1},
      {"nokandorkeys", &sCmdSwitches::kandorKeys, 0},
      {"defaultsetup", &sCmdSwitches::defaultSetup, 1},
      {"nomasktest", &sCmdSwitches::maskTest, 0},
      {"noeyemeas", &sCmdSwitches::eyeMeas, 0},
      {"nouncaledmsg", &sCmdSwitches::noUncaledMsg, 1},
      {"disableprobedlg", &sCmdSwitches::probeDlg, 0},
      {"nomuxing", &sCmdSwitches::muxing, 0},
      {"appendandclose", &sCmdSwitches::appendAndClose, 1},
      {"testsarrow", &sCmdSwitches::testSarrow, 1},
      {"clkkludge", &sCmdSwitches::clkKludge, 1},
      {"dijog", &sCmdSwitches::diJog, 1},
      {"digloopback", &sCmdSwitches::digLoopback, 1},
      {"novertdither", &sCmdSwitches::noVertDither, 1},
      {"nohorzdither", &sCmdSwitches::noHorzDither, 1},
      {"nodatareduction", &sCmdSwitches::noDataReduction, 1},
      {"testquillonpci", &sCmdSwitches::testQuillonPci, 1},
      {"monoltimer", &sCmdSwitches::monolTimer, 1},
      {"stoponminimize", &sCmdSwitches::stopOnMinimize, 1},
      {"nofiltercorrection", &sCmdSwitches::noFilterCorrection, 1},
      {"et2GSa", &sCmdSwitches::et2GSa, 1},
      {"truederivative", &sCmdSwitches::trueDerivative, 1},
      {"digital", &sCmdSwitches::digital, 1},
      {"8b10b", &sCmdSwitches::eightB10B, 1},
      {"noquillonhwexists", &sCmdSwitches::quillonHwExists, 0},
      {"lock", &sCmdSwitches::lock, 1},
      {"minimize", &sCmdSwitches::minimize, 1},
      {"nokrn", &sCmdSwitches::krnQuery, 0},
      {"krn", &sCmdSwitches::krn, 1},
  };
  for (const Entry& e : kTable) {
    // A word that is absent leaves its switch at the value it had on entry.
    if (HasCmdOption(cmdLine, e.word)) s.*(e.field) = e.whenGiven;
  }
  // Without the hardware there is no GPIB interface to talk through.
  if (!s.hwPresent) s.remoteGpib = 0;
  // The digital channels are switched by the Kandor keys only when those are handled elsewhere.
  if (s.kandorKeys) s.digital = 0;
}

void ApplyMarkerFiles(sCmdSwitches* switches) {
  if (!switches->serviceMode &&
      (FileExists("A:\\vantor.svc") || FileExists("D:\\vantor.svc"))) {
    switches->serviceMode = 1;
  }
  if (!switches->internalMode &&
      (FileExists("A:\\vantor.int") || FileExists("D:\\vantor.int"))) {
    switches->internalMode = 1;
    // Set on this path alone, so it stays 0 when the "internal" option had already switched the
    // mode on.
    switches->internalByMarker = 1;
  }
}
