/*
 * Reads a mask text file and puts its polygons in force. ReadMaskFile checks the path and size and
 * passes the text to LoadMaskFile, which checks the magic, empties the old mask and has Reader
 * take one polygon record per call. Reader.pos carries the place in the text from record to
 * record, and Reader.setupAt hands the start of the setup section to RunMaskSetup. Margins,
 * inversion and the redraw follow the setup, because it may change the settings they depend on.
 */
#include "analysis/masks/mask_file_reader.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "analysis/masks/mask_drawing.h"
#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_fixed_files.h"
#include "analysis/masks/mask_model.h"
#include "analysis/masks/mask_scaling.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_regions.h"
#include "analysis/masks/mask_settings_ids.h"
#include "analysis/masks/mask_setup_runner.h"
#include "analysis/masks/mask_tokens.h"
#include "core/options.h"
#include "core/system_events.h"
#include "platform/os/host_file.h"
#include "platform/os/vfs.h"
#include "settings/control_script.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"

namespace mask_file_reader {

constexpr const char* kMaskFolder = "C:\\scope\\masks";
constexpr int32_t kProgressDone = 0;  // progress message 19 in its completed form
// Events the load raises.
constexpr uint32_t kEventMaskDisplay = 0x2000;
constexpr uint32_t kEventMaskRedraw = 0x800;

// How one polygon record ended.
enum class Record { kRead, kEnd, kSetup };

// A decimal integer token; false when it holds no digits or does not fit.
bool ReadInteger(std::string_view token, long long* value) {
  // strtoll needs a terminated string, which a string_view does not promise.
  const std::string copy(token);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  const long long v = std::strtoll(copy.c_str(), &end, 10);
  if (end == copy.c_str() || errno == ERANGE) return false;
  *value = v;
  return true;
}

// Holds the text by reference, so the text must outlive the reader and stay unchanged while
// offsets into it are in use.
struct Reader {
  std::string& text;
  size_t pos = 0;
  size_t setupAt = 0;

  // Reads a polygon number, a vertex count and that many x, y pairs. kRead lets the caller go on
  // with the next record; kEnd and kSetup both end the loop, and polygons already read stay.
  Record ReadPolygon() {
    size_t next = 0;
    const std::string_view number = NextMaskToken(text, pos, &next);
    if (next > text.size()) return Record::kEnd;
    if (IsSetupTokenAt(text, next)) {
      setupAt = next;
      return Record::kSetup;
    }
    pos = next;
    long long n = 0;
    // File numbers start at 1, slots at 0: polygon 1 goes to index 0. A number outside the slots
    // ends the reading without a message.
    if (!ReadInteger(number, &n) || n < 1 || n > kMaskPolygonSlots) return Record::kEnd;
    const int32_t index = static_cast<int32_t>(n - 1);
    sMaskPolygon& p = *GetMaskPolygon(index);
    p.state = kPolygonValid;
    if (index < kMaskOwnPolygons) SetMaskPolygonDefined(index, true);

    long long count = 0;
    const std::string_view countToken = NextMaskToken(text, pos, &next);
    pos = next;
    // Checked before the loop writes any vertex. A refused count takes back the valid state and
    // the defined mark set above, then ends the reading, since the length of this record is
    // unknown.
    if (!ReadInteger(countToken, &count) || count < 0 || count > kMaskVertexLimit) {
      p.state = kPolygonUnused;
      p.count = 0;
      p.closed = 0;
      if (index < kMaskOwnPolygons) SetMaskPolygonDefined(index, false);
      MaskNeighbours().ShowMessage(kMsgMaskTooManyVertices);
      return Record::kEnd;
    }
    const int32_t sense = MaskVerticalSense();
    bool crossed = false;
    int32_t read = 0;
    for (; read < count; ++read) {
      // The list may end early. A record that announces 6 vertices but has 4 pairs before the
      // setup section leaves `read` at 4, and that becomes the polygon's count.
      if (pos >= text.size() || IsSetupTokenAt(text, pos)) break;
      const std::string_view x = NextMaskToken(text, pos, &next);
      if (IsSetupTokenAt(text, next) && next == pos) break;
      pos = next;
      const std::string_view y = NextMaskToken(text, pos, &next);
      if (!(IsSetupTokenAt(text, next) && next == pos)) pos = next;
      p.vertices[read] = {MaskCoordinate(x), MaskCoordinate(y)};
      // The first test comes with the fourth vertex: edge 2-3 is the first that can cross an edge
      // it shares no point with, edge 0-1. Reading goes on after a crossing, so pos still reaches
      // the end of the record.
      if (read >= 3 && EdgeCrosses(p.vertices, read + 1, read - 1, read, false, sense)) {
        p.state = kPolygonEdgesCross;
        crossed = true;
        MaskNeighbours().ShowMessage(kMsgMaskIntersection);
      }
    }
    p.count = static_cast<uint16_t>(read);
    p.closed = 0;
    if (read > 0) CloseMaskPolygon(index, read, false);
    // A crossing found while reading stays: closing tests only the closing edge.
    if (crossed) {
      p.state = kPolygonEdgesCross;
      // The crossed polygon loses its defined mark, but the record still counts as read and later
      // polygons are loaded.
      if (index < kMaskOwnPolygons) SetMaskPolygonDefined(index, false);
    }
    return Record::kRead;
  }
};

}  // namespace mask_file_reader

sMaskFileState& MaskFileState() {
  static sMaskFileState s;
  return s;
}

bool LoadMaskFile(const std::string& path, std::string& text, bool runSetup, bool applyInvert) {
  using namespace mask_file_reader;
  cMaskNeighbours& nb = MaskNeighbours();
  sMaskFileState& files = MaskFileState();

  // The magic first: a text that is no mask changes nothing.
  size_t next = 0;
  const std::string_view magic = NextMaskToken(text, 0, &next);
  if (magic != kMaskFileMagic) {
    // The flag was set by ReadMaskFile; a remote load gets a message in place of a box.
    if (files.remote)
      nb.ShowMessageWith(kMsgMaskUnknownFile, path.c_str());
    else
      nb.MessageBox("Mask setup error\nFile: " + path + "\nMissing mask id: MASK_FILE_712XX\n",
                    kMaskBoxOk);
    return false;
  }

  // A restore at startup keeps the settings as they are.
  if (!files.startupRestore) ResetMaskSettings();
  SetControlNumber(kGroupAcquisitionForMask, kEnhancedBandwidthId, 1);
  const int32_t source = GetControlInt(kMaskGroup, kMaskSourceId);
  if (IsMaskFunctionSource(source)) {
    // The function's group lies as far from the first function group as the source does from the
    // first function source: the third function source switches on the third group. The source is
    // then written again so that the selection holds whatever the first write did to it.
    SetControlNumber(kMaskFirstFunctionGroup + source - kMaskFirstFunctionSource, 0, 1);
    SetControlNumber(kMaskGroup, kMaskSourceId, source);
  }

  // Off while the polygons are rebuilt; ApplyMaskTestState below sets it again from the on/off
  // control.
  MaskEngineState().display = false;
  InitMaskPolygons(true, false);
  MaskReadAsInFile();
  ClearMaskLoaded();

  // The title: a quoted token, or none (the token is then the first polygon number).
  Reader reader{text, next};
  size_t afterTitle = 0;
  const std::string_view title = NextMaskToken(text, reader.pos, &afterTitle);
  if (!title.empty() && title.front() == '"') {
    SetMaskName(std::string(title).c_str());
    reader.pos = afterTitle;
  } else {
    SetMaskName("");
  }

  bool setup = false;
  while (reader.pos < text.size()) {
    const Record r = reader.ReadPolygon();
    if (r == Record::kSetup) setup = true;
    if (r != Record::kRead) break;
  }
  // Catches a setup section the loop stopped at without returning kSetup, for example right after
  // a refused vertex count, where pos has already moved on to it.
  if (!setup && reader.pos < text.size() && IsSetupTokenAt(text, reader.pos)) {
    setup = true;
    reader.setupAt = reader.pos;
  }

  SetMaskLoaded();
  // The polygons were set up without margins, so the setting is switched off to match. A setup
  // section may switch it on again, and the margin polygons are then recomputed near the end.
  if (GetControlInt(kMaskGroup, kMaskMarginsId) != 0) SetControlNumber(kMaskGroup, kMaskMarginsId, 0);

  if (setup && runSetup) {
    SetControlNumber(kMaskGroup, kMaskFoldingId, 0);
    // Marks the time the setup commands run; a return added between the two assignments would
    // leave it set.
    files.setupRunning = true;
    RunMaskSetup(path, text, reader.setupAt);
    files.setupRunning = false;
  }
  // Taken after the setup, which may have moved X1.
  MaskScaleCache().horizontalReference = GetControlDouble(kMaskGroup, kMaskX1Id);
  if (!applyInvert) {
    // A copy of the mask in force (Current.msk) holds it flipped as the switch says.
    MaskInForceFollowsSwitch();
  } else if (GetControlInt(kMaskGroup, kMaskInvertId) != 0) {
    InvertMask(runSetup);
  }

  if (GetControlInt(kMaskGroup, kMaskTestOnId) != 0) RaiseSystemEvent(kEventMaskDisplay);
  nb.RefreshMaskDialogs();
  // True means that no setup is saved and no question asked. This call also sets the display flag
  // that the last redraw event depends on.
  ApplyMaskTestState(true);
  if (MaskEngineState().running) {
    RaiseSystemEvent(kMaskRunEvents);
    MaskEngineState().displayChanged = true;
  }
  if (GetControlInt(kMaskGroup, kMaskMarginsId) != 0)
    RecomputeMarginPolygons(GetControlDouble(kMaskGroup, kMaskMarginPercentId));
  MarkMaskRegionsChanged();
  if (MaskEngineState().display) RaiseSystemEvent(kEventMaskRedraw);
  return true;
}

void ReadMaskFile(bool remote, const std::string& path, bool runSetup, bool applyInvert,
                  bool showProgress) {
  using namespace mask_file_reader;
  if (g_CmdSwitches.maskTest == 0) return;
  cMaskNeighbours& nb = MaskNeighbours();
  MaskFileState().remote = remote;
  PauseAcquisition();
  if (showProgress) nb.ShowMessage(kMsgMaskLoading);
  // Set before the path is checked, so a relative path is looked up in the mask folder.
  plat::vfs::SetCurrentDirectory(kMaskFolder);

  // The negative number takes down the loading message before the error is shown. Without progress
  // display these failures are silent.
  const auto fail = [&] {
    if (!showProgress) return;
    nb.ShowMessage(-kMsgMaskLoading);
    nb.ShowMessageWith(kMsgMaskUnknownFile, path.c_str());
  };
  std::string text;
  std::string host;
  // Returns ahead of the closing steps, which a file that exists but cannot be read still reaches.
  if (!plat::vfs::Exists(path) || plat::vfs::IsDirectory(path)) {
    fail();
    return;
  }
  host = plat::vfs::ToHostPath(path);
  plat::FileProblem problem;
  // One byte more than the limit is requested so that an oversized file shows itself: a file of
  // exactly the limit is accepted, one byte more is refused.
  bool read = !host.empty() && plat::ReadFilePrefix(host, kMaskFileMaxBytes + 1, &text, &problem);
  if (read && text.size() > kMaskFileMaxBytes) read = false;
  bool loaded = false;
  if (!read) {
    fail();
  } else if (text.empty()) {
    // An empty file is no error: the mask in force stays and no message is left up.
    if (showProgress) nb.ShowMessage(-kMsgMaskLoading);
    return;
  } else {
    loaded = LoadMaskFile(path, text, runSetup, applyInvert);
    // The load is over either way: the progress message goes (left up, it would stand on the
    // status line in front of every later message of the run).
    if (showProgress) nb.ShowMessage(-kMsgMaskLoading);
    if (loaded) {
      DrawMaskResultsPanel();
      DrawMaskOnPlane();
    }
  }
  nb.ResetAnalyzer();
  SaveCurrentMask();
  // The copy is made only after a successful load that showed its progress.
  if (showProgress && loaded) CopyToAlignMask(path);
}
