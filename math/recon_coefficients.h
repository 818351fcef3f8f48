// The coefficient sets of the sin(x)/x reconstruction filters: twelve filter records (taps per
// phase, bandwidth divisor, file name, coefficients), built in and replaceable at start-up from
// the coefficient files in C:\scope\cal.
//
// A filter with n taps per phase is a 16-phase interpolation filter: 16 n - 1 coefficients
// h[0] ... h[16 n - 2], symmetric about h[8 n - 1], then h[16 n - 1] = 0; each phase p
// (h[p], h[p + 16], ...) sums to 1.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t kReconPhases = 16;
constexpr int32_t kReconMaxTaps = 10;
constexpr int32_t kReconMaxCoefficients = kReconPhases * kReconMaxTaps;  // 160
constexpr int32_t kReconFilterCount = 12;
// The filter index of a reconstruction filter that has not selected one yet.
constexpr int32_t kReconNoFilter = kReconFilterCount;
// The edge reconstruction filter's record.
constexpr int32_t kReconEdgeFilter = 11;

struct sReconFilterRecord {
  int32_t lastIndex = 0;  // 16 n - 1
  int32_t taps = 0;       // n
  double divisor = 0.0;   // bandwidth = 1 / (divisor x raw sample interval)
  std::array<double, kReconMaxCoefficients> h{};
};

// The telling values a built-in set is made to: its outermost four taps, the peak tap h[8 n - 1]
// and the tap one sample period later, h[8 n + 15].
struct sReconSetShape {
  int32_t taps;
  double h0, h1, h2, h3;
  double peak, nextPeriod;
};

// The built-in record of a filter index (0-11), made once.
const sReconFilterRecord& BuiltInReconRecord(int32_t index);
// A set designed to the shape: a windowed sinc whose listed taps take the shape's values and
// whose other taps are moved so that every phase sums to 1, keeping the symmetry.
sReconFilterRecord DesignReconSet(const sReconSetShape& shape, double divisor);
// The file name of a filter index, e.g. "recon_velmar_hisr.txt".
std::string_view ReconFileName(int32_t index);

// Parses a coefficient file's text: the first line "%d %s" (taps per phase and a word), then
// 16 n - 1 lines "%25lg %s". The result replaces `record` only when the whole file is sound:
// taps per phase 1-10, every line there and parsing to a finite value; otherwise `record` is
// left as it was and false is returned. A first line that is not a number leaves it too.
bool ParseReconFile(std::string_view text, sReconFilterRecord& record);

// The process's filter records: the built-in ones, each replaced by its file from `calFolder`
// (a host folder; empty: C:\scope\cal) when that file is sound. Read once, at the first call.
const sReconFilterRecord& ReconRecord(int32_t index);
// Tests: reads the records again, from the built-in sets and the files of `hostFolder` (empty:
// no files).
void ReloadReconRecordsForTest(const std::string& hostFolder);
