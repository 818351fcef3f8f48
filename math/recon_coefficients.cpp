/*
 * Builds twelve filter records from nine designed coefficient sets and lets a file on disk replace
 * each one. Data runs from the shape table through the design routine into a built-in table that
 * is made once, and from there into a second, process-wide table, where a sound file overwrites
 * its entry. The first lookup triggers that loading through a once flag, so later lookups only
 * index the table. A missing, unreadable or malformed file leaves the built-in entry in place.
 */
#include "platform/os/host_file.h"
#include "math/recon_coefficients.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/os/vfs.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A line of a coefficient file is read up to this many characters.
constexpr size_t kMaxLineLength = 255;
constexpr std::string_view kCalFolder = "c:\\scope\\cal\\";

// The nine built-in sets, by their telling values.
enum eSet { kSetA, kSetB, kSetC, kSetD, kSetE, kSetF, kSetG, kSetH, kSetI, kSetCount };
constexpr sReconSetShape kShapes[kSetCount] = {
    {8, -0.000148762, -0.000770021, -0.00203185, -0.00374563, 0.963866, 0.02981},
    {8, -2.70125e-05, -6.58579e-05, 4.71744e-05, 0.000526442, 0.799349, 0.1616},
    {8, 8.31131e-05, 0.000438411, 0.00119233, 0.00229739, 0.720513, 0.2084},
    {10, 1.46525e-05, 0.000173389, 0.000685811, 0.00161906, 0.612636, 0.2754},
    {8, -7.28142e-05, -0.000344735, -0.000801489, -0.00123232, 0.870964, 0.1072},
    {8, -5.44335e-05, -0.000160587, -3.96331e-05, 0.000557079, 0.828441, 0.1498},
    {8, 0, -0.00366329, -0.00362446, -0.00501163, 0.484331, 0.2874},
    {8, 0.0007984, 0.00238002, 0.00445938, 0.00659287, 0.650656, 0.2334},
    {10, 5.19256e-05, 0.0002722, 0.000730041, 0.00137397, 0.980024, 0.01819},
};

struct sRecordRow {
  const char* file;
  eSet set;
  double divisor;
};
// The position in this table is the filter index. Rows may share a set, as 0 and 5 both use kSetA,
// so the divisor belongs to the row and not to the set.
constexpr sRecordRow kRows[kReconFilterCount] = {
    {"recon_velmar_hisr.txt", kSetA, 3.25},      {"recon_velmar_hisrjr.txt", kSetB, 4.54},
    {"recon_velmar_hisrbaby.txt", kSetC, 5.71},  {"recon_velmar_losr.txt", kSetD, 4.0},
    {"recon_velmar_medsrbaby.txt", kSetE, 3.33}, {"recon_tolvi_hisr.txt", kSetA, 3.25},
    {"recon_tolvi_hisrjr.txt", kSetB, 4.54},     {"recon_tolvi_losr.txt", kSetD, 4.0},
    {"recon_kandor_hisr.txt", kSetF, 4.0},       {"recon_kandor_hisrjr.txt", kSetG, 5.0},
    {"recon_kandor_losr.txt", kSetH, 4.0},       {"recon_edge_filter.txt", kSetI, 2.83},
};

double Sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

// The trimmed copy of a line, up to the reader's line length.
std::string_view Line(std::string_view text, size_t& pos, bool& more) {
  // `more` tells an empty line from the end of the text, since both return an empty view. With
  // "8\n" the first call sets pos to 2, the size of the text, so the second call reports no
  // further line.
  more = pos < text.size();
  if (!more) return {};
  size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  pos = end + 1;
  // The excess is dropped and not carried into the next line, because pos already stands behind
  // the line break.
  if (line.size() > kMaxLineLength) line = line.substr(0, kMaxLineLength);
  return line;
}

struct sRecords {
  std::array<sReconFilterRecord, kReconFilterCount> records;
};

sRecords& Records() {
  static sRecords r;
  return r;
}

// A filter file is a few hundred coefficients; a larger one is refused.
constexpr size_t kMaxReconFileBytes = size_t{1} << 20;

void LoadRecords(const std::string& hostFolder, bool readFiles) {
  sRecords& r = Records();
  for (int32_t i = 0; i < kReconFilterCount; ++i) {
    // Starting from the built-in record matters on a reload too: it wipes what an earlier file put
    // there before the new file is tried.
    r.records[i] = BuiltInReconRecord(i);
    if (!readFiles) continue;
    const std::string name(ReconFileName(i));
    const std::string path = hostFolder.empty()
                                 ? plat::vfs::ToHostPath(std::string(kCalFolder) + name)
                                 : hostFolder + "/" + name;
    std::string text;
    plat::FileProblem problem;
    if (!plat::ReadWholeRegularFile(path, kMaxReconFileBytes, &text, &problem)) {
      // No file: the built-in set serves; one that cannot serve is named.
      if (problem.error != ENOENT)
        std::fprintf(stderr, "Vantor: reconstruction filter: %s\n", problem.text.c_str());
      continue;
    }
    ParseReconFile(text, r.records[i]);
  }
}

std::once_flag g_loadOnce;

}  // namespace

std::string_view ReconFileName(int32_t index) {
  return index >= 0 && index < kReconFilterCount ? kRows[index].file : std::string_view{};
}

sReconFilterRecord DesignReconSet(const sReconSetShape& shape, double divisor) {
  const int32_t n = shape.taps;
  const int32_t last = kReconPhases * n - 1;  // h[last] = 0
  // With 8 taps last is 127 and centre is 63, so k and 126 - k are mirrors and the centre is its
  // own mirror.
  const int32_t centre = 8 * n - 1;
  // A windowed sinc with the cut-off that gives roughly the peak asked for.
  std::vector<double> h(last + 1, 0.0), w(last + 1, 0.0);
  for (int32_t k = 0; k < last; ++k) {
    const double x = static_cast<double>(k - centre) / kReconPhases;
    const double t = static_cast<double>(k + 1) / (last + 1);
    // The window is 0 just outside both ends and 1 at the centre: for 8 taps, k = 63 gives t = 64
    // / 128 and 0.42 + 0.5 + 0.08.
    w[k] = 0.42 - 0.5 * std::cos(2 * kPi * t) + 0.08 * std::cos(4 * kPi * t);
    h[k] = shape.peak * Sinc(shape.peak * x) * w[k];
  }
  // The telling taps and their mirrors.
  std::vector<bool> fixed(last + 1, false);
  auto fix = [&](int32_t k, double v) {
    h[k] = v;
    h[last - 1 - k] = v;
    fixed[k] = fixed[last - 1 - k] = true;
  };
  const double edge[4] = {shape.h0, shape.h1, shape.h2, shape.h3};
  for (int32_t k = 0; k < 4; ++k) fix(k, edge[k]);
  fix(centre, shape.peak);
  // For 8 taps this sets h[79] and, through the mirror, h[47].
  fix(centre + kReconPhases, shape.nextPeriod);
  fixed[last] = true;
  // Each phase is brought to a sum of 1 by its free taps, in proportion to the window.
  for (int32_t p = 0; p < kReconPhases; ++p) {
    // sum covers fixed and free taps, weight only the free ones, so the corrections together make
    // up 1 - sum. With sum 0.98 and weight 2, a free tap whose window value is 0.5 gains 0.02 *
    // 0.5 / 2 = 0.005.
    double sum = 0.0, weight = 0.0;
    for (int32_t k = p; k <= last; k += kReconPhases) {
      sum += h[k];
      if (!fixed[k]) weight += w[k];
    }
    // A phase without free taps cannot be adjusted, and the division below would be by zero.
    if (weight <= 0.0) continue;
    for (int32_t k = p; k <= last; k += kReconPhases)
      if (!fixed[k]) h[k] += (1.0 - sum) * w[k] / weight;
  }
  // Mirrored phases got the same correction; averaging keeps the symmetry exact.
  for (int32_t k = 0; k < centre; ++k) {
    const double m = 0.5 * (h[k] + h[last - 1 - k]);
    h[k] = h[last - 1 - k] = m;
  }
  sReconFilterRecord r;
  r.taps = n;
  r.lastIndex = last;
  r.divisor = divisor;
  for (int32_t k = 0; k < last; ++k) r.h[k] = h[k];
  return r;
}

const sReconFilterRecord& BuiltInReconRecord(int32_t index) {
  static const std::array<sReconFilterRecord, kReconFilterCount> built = [] {
    std::array<sReconFilterRecord, kSetCount> sets;
    // Each set is designed once with a filler divisor of 0.0, which the rows below replace by
    // their own.
    for (int32_t s = 0; s < kSetCount; ++s) sets[s] = DesignReconSet(kShapes[s], 0.0);
    std::array<sReconFilterRecord, kReconFilterCount> out;
    for (int32_t i = 0; i < kReconFilterCount; ++i) {
      out[i] = sets[kRows[i].set];
      out[i].divisor = kRows[i].divisor;
    }
    return out;
  }();
  if (index < 0 || index >= kReconFilterCount) index = 0;
  return built[index];
}

bool ParseReconFile(std::string_view text, sReconFilterRecord& record) {
  size_t pos = 0;
  bool more = false;
  std::string first(Line(text, pos, more));
  int32_t n = 0;
  char word[kMaxLineLength + 1];
  // The number alone is enough, as one conversion satisfies the test. An empty line makes sscanf
  // return EOF, which is negative and so fails too.
  if (!more || std::sscanf(first.c_str(), "%d %255s", &n, word) < 1) return false;
  if (n < 1 || n > kReconMaxTaps) return false;
  // The file is read into a copy: a short or broken file changes nothing.
  sReconFilterRecord copy = record;
  copy.taps = n;
  copy.lastIndex = kReconPhases * n - 1;
  copy.h.fill(0.0);
  for (int32_t k = 0; k < copy.lastIndex; ++k) {
    std::string line(Line(text, pos, more));
    double v = 0.0;
    if (!more || std::sscanf(line.c_str(), "%25lg %255s", &v, word) < 1 || !std::isfinite(v))
      return false;
    copy.h[k] = v;
  }
  record = copy;
  return true;
}

const sReconFilterRecord& ReconRecord(int32_t index) {
  std::call_once(g_loadOnce, [] { LoadRecords(std::string(), true); });
  if (index < 0 || index >= kReconFilterCount) index = 0;
  return Records().records[index];
}

void ReloadReconRecordsForTest(const std::string& hostFolder) {
  // Uses up the once flag first, so that a later first call of ReconRecord does not load the
  // default folder over the records read here.
  std::call_once(g_loadOnce, [] {});
  LoadRecords(hostFolder, !hostFolder.empty());
}
