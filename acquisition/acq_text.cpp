/*
 * Writes the acquisition settings as text into a caller's buffer, each step returning the new end
 * for the next one. FormatAcqHeader writes the title line, then uses the value of control 4 to
 * pick a mode record and runs that record's formatter. The records fix which controls appear and
 * in what order, while the installed neighbours supply the values. No step is told the buffer's
 * size, so the caller must provide room for the whole text.
 */
#include "acquisition/acq_text.h"

#include <cctype>
#include <cstring>

#include "core/contract.h"
#include "core/source_names.h"

namespace {

cContract<cAcqTextNeighbours> g_acqTextNeighbours;

constexpr int32_t kAcqGroup = 2;
constexpr int32_t kAcqTitle = 67;
// Fills the unused control places of a record; the mode formatters skip it by id alone.
constexpr int32_t kNone = 255;

// Pairs are group and id in printing order. The first pair also decides through FirstExists
// whether the block is written.
const sLabelRecord kMode0 = {1, 0, 0, kAcqTitle, 0, nullptr,
                             {{2, 3}, {2, 2}, {2, 5}, {2, 8}, {9, kNone}, {9, kNone}, {9, kNone},
                              {9, kNone}, {9, kNone}, {9, kNone}},
                             FormatAcqMode0};
const sLabelRecord kMode1 = {1, 0, 0, kAcqTitle, 0, nullptr,
                             {{2, 19}, {2, 20}, {2, 3}, {2, 2}, {2, 1}, {2, 0}, {2, 5}, {2, 8},
                              {2, 13}, {9, kNone}},
                             FormatAcqMode1};
const sLabelRecord kHeader[2] = {
    {1, 0, 0, kAcqTitle, 0, nullptr,
     {{2, 4}, {9, kNone}, {9, kNone}, {9, kNone}, {9, kNone}, {9, kNone}, {9, kNone}, {9, kNone},
      {9, kNone}, {9, kNone}},
     FormatAcqHeader},
    {},
};
// Indexed by the value of control 4, so a caller must first check that it is 0 or 1.
const sLabelRecord* const kModeRecords[2] = {&kMode0, &kMode1};

// Copies no terminator: the text is not a valid string until End runs.
char* Append(char* out, const char* text) {
  const size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

char* End(char* out) {
  *out++ = '\n';
  *out = '\0';
  // Points at the terminator, so a later Append overwrites it and the text continues.
  return out;
}

char* Control(int32_t id, char* out) {
  return AcqTextNeighbours().FormatControlText(kAcqGroup, id, out);
}

// When this is false the formatters return out unchanged and write nothing, not even a terminator.
bool FirstExists(const sLabelRecord* r) {
  return r && AcqTextNeighbours().ControlExists(r->controls[0].group, r->controls[0].id);
}

// Control 8 is printed only while control 5 is nonzero.
bool Averaging() { return AcqTextNeighbours().ControlValue(kAcqGroup, 5) != 0; }

}  // namespace

cAcqTextNeighbours& AcqTextNeighbours() { return g_acqTextNeighbours.Get(); }
void InstallAcqTextNeighbours(std::unique_ptr<cAcqTextNeighbours> impl) {
  g_acqTextNeighbours.Install(std::move(impl));
}

const sLabelRecord* AcqHeaderRecord() { return &kHeader[0]; }

void InstallAcqText() { InstallRecordTable(1, kHeader); }

char* FormatPointsText(int32_t group, int32_t id, char* out) {
  out = AcqTextNeighbours().FormatControlValue(group, id, out);
  return Append(out, " pts");
}

char* FormatAcqHeader(const sLabelRecord* r, char* out) {
  if (!FirstExists(r)) return out;
  cAcqTextNeighbours& n = AcqTextNeighbours();
  const char* title = n.TitleText(r->phrase);
  const char* start = out;
  out = Append(out, title);
  // The length check keeps an empty title from changing a byte that was never written.
  if (out > start && std::islower(static_cast<unsigned char>(*start)))
    *const_cast<char*>(start) = static_cast<char>(std::toupper(static_cast<unsigned char>(*start)));
  out = Append(out, "&");
  out = Control(4, out);
  const int32_t mode = n.ControlValue(kAcqGroup, 4);
  const int32_t processing = n.ControlValue(kAcqGroup, 6);
  static const char* const kSuffix[3] = {" Normal", " Peak detect", " Hi resolution"};
  // The range test guards the suffix index. With two sources, mode 1 and processing 1, the line
  // gains " Peak detect"; with one source it gains nothing.
  if (n.AcqSourceCount() > 1 && mode == 1 && processing >= 0 && processing <= 2)
    out = Append(out, kSuffix[processing]);
  // Any other mode value leaves just the header line.
  if (mode == 0 || mode == 1)
    if (const sLabelRecord* sub = kModeRecords[mode]; sub->format) out = sub->format(sub, out);
  out = Append(out, " ");
  return End(out);
}

char* FormatAcqMode0(const sLabelRecord* r, char* out) {
  if (!FirstExists(r)) return out;
  // For kMode0 this gives a line with control 3 and the points of control 2, then a line with
  // control 5 and, when averaging, control 8.
  for (const auto& c : r->controls) {
    if (c.id == kNone) continue;
    if (c.id == 2) {
      out = Append(FormatPointsText(c.group, c.id, out), " ");
    } else if (c.id == 3 || c.id == 5) {
      out = Append(Control(c.id, Append(out, "\n")), " ");
    } else if (c.id == 8) {
      if (Averaging()) out = Append(Control(c.id, out), " ");
    } else {
      out = Append(Control(c.id, out), " ");
    }
  }
  return End(out);
}

char* FormatAcqMode1(const sLabelRecord* r, char* out) {
  if (!FirstExists(r)) return out;
  cAcqTextNeighbours& n = AcqTextNeighbours();
  for (const auto& c : r->controls) {
    if (c.id == kNone) continue;
    if (c.id == 1 || c.id == 3 || c.id == 5 || c.id == 12) {
      out = Append(Control(c.id, Append(out, "\n")), " ");
    } else if (c.id == 2) {
      out = Append(FormatPointsText(c.group, c.id, out), " ");
    } else if (c.id == 8) {
      if (Averaging()) out = Append(Control(c.id, out), " ");
    } else if (c.id == 16) {
      if (n.IsMuxingEnabled()) out = Control(c.id, Append(out, " "));
    } else if (c.id == 19 || c.id == 20) {
      // Both controls vanish when the option word is 1. Otherwise 19 opens a line and 20 follows
      // it after a blank.
      if (n.AcqOptionWord() != 1)
        out = c.id == 19 ? Control(c.id, Append(out, "\n")) : Control(c.id, Append(out, " "));
    } else {
      out = Append(Control(c.id, out), " ");
    }
  }
  return End(out);
}
