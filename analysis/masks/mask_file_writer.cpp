/*
 * Turns the mask in force into mask file text and writes it out. SaveMaskFile drives the work:
 * BuildMaskFileText puts down magic, title and polygons, then CaptureMaskSetup queries the
 * settings through the internal command session and appends the replies as command lines. The text
 * grows in one string passed down by pointer, and the file is touched only once that string is
 * complete. Where the trigger settings allow it, channel numbers are written as "%d", which leaves
 * the SETUP block free of a fixed channel.
 */
#include "analysis/masks/mask_file_writer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_settings_ids.h"
#include "analysis/masks/mask_tokens.h"
#include "platform/os/vfs.h"
#include "settings/control_values.h"
#include "settings/mask_polygons.h"
#include "settings/settings_bracket.h"

namespace mask_file_writer {

constexpr const char* kCrLf = "\r\n";
constexpr int32_t kSignificantDigits = 6;
constexpr int32_t kResolutionDecimals = 3;  // 0.001
constexpr int32_t kTestPolygonFirst = 8, kTestPolygonEnd = 16;  // slots of polygons 9-16
constexpr const char* kMaskFolder = "C:\\scope\\masks";
constexpr int32_t kMsgMaskWriteFailed = 111;  // "...unable to write to the file..."

// The trigger settings that decide the channel template.
constexpr int32_t kGroupTriggerForTemplate = 3;
constexpr int32_t kTriggerModeId = 2, kAdvancedModeId = 115, kAdvancedSettingId = 91;
constexpr int32_t kTriggerEdge = 0, kTriggerGlitch = 1, kTriggerAdvanced = 2;

// The empty entries are line breaks, not queries: the first ends the :MTES:SOUR line that
// CaptureMaskSetup leaves open, the others set groups apart.
constexpr const char* kMaskQueries[] = {"", ":MTES:SCAL:X1?", ":MTES:SCAL:XDEL?", ":MTES:SCAL:Y1?",
                                        ":MTES:SCAL:Y2?", "", ":MTES:AFIT?", ":MTES:STIM?",
                                        ":MTES:LAMP?", ":MTES:HAMP?", ":MTES:IMP?", ""};
// Each query carries its own header switch, so none depends on what the one before it left set.
// With headers on, a reply repeats its command and can serve as a SETUP line; with them off, only
// the value comes back.
constexpr const char* kHeadersOn = ":SYST:HEAD ON;LONG OFF;";
constexpr const char* kHeadersOff = ":SYST:HEAD OFF;LONG OFF;";

std::string Trimmed(std::string reply) {
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r' || reply.back() == ' '))
    reply.pop_back();
  return reply;
}

// A query's reply with its header, each ";" a new line, ended by CR LF (an empty entry: CR LF).
void AppendReply(cMaskNeighbours& nb, const char* query, std::string* out) {
  if (query[0] != '\0') {
    std::string reply = Trimmed(nb.ExecuteCommand(std::string(kHeadersOn) + query));
    for (char& c : reply)
      if (c == ';') c = '\n';
    *out += reply;
  }
  *out += kCrLf;
}

// Every channel number after "CHAN" (and the letters that follow it) becomes "%d".
std::string ChannelTemplate(std::string text) {
  // "CHAN1" becomes "CHAN%d" and "CHANNEL2" becomes "CHANNEL%d"; a "CHAN" without digits after its
  // letters stays as it is.
  for (size_t at = text.find("CHAN"); at != std::string::npos; at = text.find("CHAN", at + 4)) {
    size_t p = at + 4;
    while (p < text.size() && std::isalpha(static_cast<unsigned char>(text[p]))) ++p;
    size_t q = p;
    while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q]))) ++q;
    if (q > p) text.replace(p, q - p, "%d");
  }
  return text;
}

}  // namespace mask_file_writer

std::string FormatMaskCoordinate(float value) {
  // The edges are compared exactly and before any rounding, so only the edge values themselves
  // become words.
  if (value == kMaskEdgeHigh) return "MAX";
  if (value == kMaskEdgeLow) return "MIN";
  if (!std::isfinite(value)) return "0";
  const double rounded = std::round(static_cast<double>(value) * 1000.0) / 1000.0;
  const double magnitude = std::fabs(rounded);
  // The digits before the point limit those after it: 12.3456 rounds to 12.346, has 2 whole digits
  // and keeps 3 decimals, while 1234.567 has 4 and keeps 2, giving "1234.57". Below 1 the
  // logarithm would be negative, or infinite at 0, so one whole digit is assumed.
  int32_t whole = magnitude < 1.0 ? 1 : static_cast<int32_t>(std::floor(std::log10(magnitude))) + 1;
  int32_t decimals = mask_file_writer::kSignificantDigits - whole;
  if (decimals > mask_file_writer::kResolutionDecimals) decimals = mask_file_writer::kResolutionDecimals;
  if (decimals < 0) decimals = 0;
  char text[64];
  // -0.0004 rounds to negative zero; plain 0.0 is printed instead, so the text never reads
  // "-0.000".
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded == 0.0 ? 0.0 : rounded);
  return text;
}

int32_t WriteMaskPolygon(int32_t index, int32_t count, const sMaskVertex* vertices,
                         std::string* out) {
  using mask_file_writer::kCrLf;
  const size_t before = out->size();
  *out += kCrLf;
  *out += "      /* polygon number */ " + std::to_string(index + 1);
  *out += kCrLf;
  *out += "      /* number of vertices */ " + std::to_string(count);
  for (int32_t i = 0; i < count && vertices != nullptr; ++i) {
    *out += kCrLf;
    *out += FormatMaskCoordinate(vertices[i].x) + " , " + FormatMaskCoordinate(vertices[i].y);
  }
  return static_cast<int32_t>(out->size() - before);
}

int32_t WriteMaskPolygonIfValid(int32_t index, std::string* out) {
  const sMaskPolygon* p = GetMaskPolygon(index);
  if (p == nullptr || p->state != kPolygonValid) return 0;
  // The closing vertex is not written.
  const int32_t count = p->closed && p->count > 0 ? p->count - 1 : p->count;
  // A closed square is held as 5 vertices, the last repeating the first, and is written with a
  // count of 4.
  return WriteMaskPolygon(index, count, p->vertices, out);
}

bool MaskChannelTemplateInUse() {
  using namespace mask_file_writer;
  const int32_t mode = GetControlInt(kGroupTriggerForTemplate, kTriggerModeId);
  if (mode == kTriggerEdge || mode == kTriggerGlitch) return true;
  if (mode != kTriggerAdvanced) return false;
  const int32_t sub = GetControlInt(kGroupTriggerForTemplate, kAdvancedModeId);
  if (sub == 4 || sub == 5) return true;
  const int32_t setting = GetControlInt(kGroupTriggerForTemplate, kAdvancedSettingId);
  return sub == 3 && (setting == 0 || setting == 2 || setting == 3);
}

bool CaptureMaskSetup(std::string* out) {
  using namespace mask_file_writer;
  cMaskNeighbours& nb = MaskNeighbours();
  const bool channelTemplate = MaskChannelTemplateInUse();
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  // This check comes before the first append, so a failed capture leaves `out` as it was.
  if (!IsMaskChannelSource(source) && !IsMaskFunctionSource(source)) return false;
  const std::string sourceText =
      channelTemplate ? std::string("CHAN%d")
                      : Trimmed(nb.ExecuteCommand(std::string(kHeadersOff) + ":MTES:SOUR?;"));
  *out += ":MTES:SCAL:BIND OFF\n";
  *out += "\n:VIEW " + sourceText;
  *out += "\n:MTES:SOUR " + sourceText;
  for (const char* q : kMaskQueries) AppendReply(nb, q, out);
  *out += ":MTES:SCAL:BIND ON\n";

  AppendReply(nb, "", out);
  for (const char* q : {":TIM:RANG?", ":TIM:POS?", ":TIM:REF?"}) AppendReply(nb, q, out);
  if (!nb.FamilyWithoutAcquisitionMode()) AppendReply(nb, ":ACQ:MODE?", out);
  AppendReply(nb, "", out);

  AppendReply(nb, "", out);
  std::string trigger;
  // The trigger reply is collected apart from `out` so that ChannelTemplate rewrites the trigger
  // lines alone.
  AppendReply(nb, ":TRIG:SET?", &trigger);
  *out += channelTemplate ? ChannelTemplate(trigger) : trigger;
  AppendReply(nb, "", out);

  if (IsMaskChannelSource(source)) {
    const std::string n = std::to_string(source + 1);
    for (const char* q : {":CHAN%d:RANG?", ":CHAN%d:OFFS?"}) {
      std::string query = q;
      const size_t at = query.find("%d");
      query.replace(at, 2, n);
      if (channelTemplate) {
        // With the template the line is put together by hand: for source 0 the query sent is
        // ":CHAN1:RANG?", but the line written is ":CHAN%d:RANG" followed by the bare reply.
        const std::string reply = Trimmed(nb.ExecuteCommand(std::string(kHeadersOff) + query));
        *out += std::string(q).substr(0, std::string(q).find('?')) + " " + reply + kCrLf;
      } else {
        AppendReply(nb, query.c_str(), out);
      }
    }
    AppendReply(nb, "", out);
  }
  return true;
}

bool BuildMaskFileText(std::string* out) {
  using namespace mask_file_writer;
  out->clear();
  *out += kMaskFileMagic;
  *out += "\r\n\r\n";
  *out += "\"" + std::string(GetMaskName()) + "\"";
  for (int32_t n = 0; n < kMaskPolygonSlots; ++n)
    if (n < kTestPolygonFirst || n >= kTestPolygonEnd) WriteMaskPolygonIfValid(n, out);
  *out += kCrLf;
  *out += "\r\nSETUP\r\n";
  // Without the remote interface nothing is queried: the SETUP block stays empty and the build
  // still succeeds. With it, a failed capture leaves partial text in `out`, which the caller must
  // not write.
  if (MaskNeighbours().RemoteInterfaceAvailable() && !CaptureMaskSetup(out)) return false;
  *out += "\r\nEND_SETUP\r\n";
  return true;
}

bool SaveMaskFile(bool remote, const std::string& path, bool showProgress) {
  using namespace mask_file_writer;
  cMaskNeighbours& nb = MaskNeighbours();
  MaskFileState().remote = remote;
  PauseAcquisition();
  plat::vfs::SetCurrentDirectory(kMaskFolder);
  nb.RefreshMaskDialogs();
  std::string text;
  std::string problem;
  // The file is not touched when the text could not be built. Message 111 appears whatever
  // `showProgress` says; only message 20 depends on it.
  if (!BuildMaskFileText(&text) || !plat::vfs::ReplaceFileContents(path, text, &problem)) {
    nb.ShowMessage(kMsgMaskWriteFailed);
    return false;
  }
  if (showProgress) nb.ShowMessage(kMsgMaskSaving);
  return true;
}
