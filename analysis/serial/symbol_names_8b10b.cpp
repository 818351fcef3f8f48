// The user's symbol-name files: one "symbol, name" line each, read a piece of at most 254
// characters at a time; "#" (after leading white space) starts a comment.
#include <cctype>
#include <cstring>
#include <string_view>

#include "analysis/serial/symbol_table_8b10b.h"
#include "platform/os/file.h"
#include "platform/os/wintypes.h"

namespace {

constexpr char kSymbolNameFolder[] = "C:\\scope\\config\\";
constexpr int32_t kLinePieceBuffer = 255;  // 254 characters and the terminator
constexpr size_t kMaxNameLength = 5;

// The result points into the caller's characters, so it lives no longer than they do. The cast
// keeps characters above 127 from reaching isspace as negative values, for which its behaviour is
// undefined.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

// Splits the line at its first comma; the symbol must match an entry's name exactly, case
// included. From "K28.5, IDLE_1" the entry K28.5 gets "IDLE_", cut to five characters, and a line
// without a comma gives its symbol an empty name.
void c8b10bTable::ApplyNameLine(const char* line, const std::string& fileName, int32_t lineNumber,
                                std::vector<std::string>* problems, bool* clean) {
  std::string_view rest(line);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
    rest.remove_prefix(1);
  if (!rest.empty() && rest.front() == '#') return;
  const size_t comma = rest.find(',');
  const std::string_view symbol = Trim(rest.substr(0, comma));
  if (symbol.empty()) return;
  const std::string_view name =
      comma == std::string_view::npos ? std::string_view() : Trim(rest.substr(comma + 1));
  const std::string newName(name.substr(0, kMaxNameLength));
  bool matched = false;
  for (s8b10bEntry& e : entries_)
    if (e.name == symbol) {
      e.protocolName = newName;
      e.protocolNameSet = 1;
      matched = true;
    }
  if (matched) return;
  *clean = false;
  if (problems)
    problems->push_back(fileName + " line " + std::to_string(lineNumber) + ": no symbol named \"" +
                        std::string(symbol) + "\"");
}

bool c8b10bTable::LoadSymbolNames(const std::string& fileName, std::vector<std::string>* problems) {
  // Names from an earlier file must not outlive it: data symbols only lose the flag, while control
  // symbols get the standard's name copied back, since a line may have overwritten it.
  for (s8b10bEntry& e : entries_) e.protocolNameSet = 0;
  for (const sControlCode& c : controlCodes_) {
    entries_[c.entry].protocolName = c.protocolName;
    entries_[c.entry].protocolNameSet = 1;
  }
  const std::string path = kSymbolNameFolder + fileName;
  plat::crt::File file;
  if (!file.Open(path, "r")) {
    // The error is read straight after the failed open, before another call can replace it.
    const DWORD error = plat::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    if (problems)
      problems->push_back("Cannot open " + path + " (error " + std::to_string(error) + ")");
    return false;
  }
  bool clean = true;
  char piece[kLinePieceBuffer];
  int32_t lineNumber = 1;
  while (file.Gets(piece, kLinePieceBuffer) != nullptr) {
    ApplyNameLine(piece, fileName, lineNumber, problems, &clean);
    // Only a piece holding the newline ends a line, so the pieces of a long line share one number.
    if (std::strchr(piece, '\n') != nullptr) ++lineNumber;
  }
  if (file.Error()) {
    clean = false;
    if (problems) problems->push_back("Cannot read " + path + " to its end");
  }
  return clean;
}
