/*
 * Decides how a record shared by two chips is read and joins the two streams afterwards. The
 * record class and the mode's category pick a table entry giving the chip count, the decimation
 * split and the merge factor. HwMergePaired then combines the words in the main chip's buffer, by
 * a rule chosen from the effective mode. No state is kept between calls.
 */
#include "signals/hw_pairing.h"

#include <algorithm>

int32_t HwRecordClass(int32_t pairingSubMode, int32_t type) {
  // The sub-mode outranks the type, so a type 5 record with one is class 3, not 2.
  if (pairingSubMode != 0) return 3;
  if (type == 3 || type == 4 || type == 6 || type == 7) return 1;
  return type == 5 ? 2 : 0;
}

int32_t HwPairingCategory(int32_t m, int32_t d, int32_t type) {
  switch (m) {
    case 1:
      if (d == 1 && type != 6 && type != 7) return 0;
      // With samples alternating between chips, an even decimation stays on one chip: d = 6 is
      // read there at 6 / 2 = 3. An odd one alternates and needs both.
      return d % 2 == 0 ? 1 : 2;
    case 2: return 3;
    case 3:
    case 4: return 4;
    case 5: return 5;
    default: return 0;
  }
}

sHwPairing HwPairingEntry(int32_t category, int32_t recordClass, bool paired, bool hwRecon) {
  // Rows are categories, columns record classes; a merge factor of 2 occurs only in class 3.
  static constexpr sHwPairing kTable[6][4] = {
      {{1, 1, 1, 1, 0}, {2, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {2, 1, 2, 2, 0}},
      {{1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 2, 2, 1, 0}},
      {{1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {2, 1, 2, 2, 1}},
      {{1, 1, 1, 1, 0}, {2, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {2, 2, 2, 1, 0}},
      {{1, 1, 1, 1, 0}, {2, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {2, 2, 2, 1, 0}},
      {{1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 0}, {2, 2, 2, 1, 0}},
  };
  if (!paired || category < 0 || category > 5 || recordClass < 0 || recordClass > 3) return {};
  sHwPairing e = kTable[category][recordClass];
  // Reconstructed streams are added word by word, so the output does not grow.
  if (hwRecon) e.mergeFactor = 1;
  return e;
}

int32_t HwMergePaired(const sHwMerge& m, int16_t* x, const int16_t* y, int32_t words,
                      const uint8_t* bits, int32_t limit) {
  if (!x || !y || words <= 0) return 0;
  switch (m.effectiveMode) {
    case 1:
      if (m.hwRecon || m.mergeFactor < 2) {
        for (int32_t i = 0; i < words; ++i) x[i] = static_cast<int16_t>(x[i] + y[i]);
        return words;
      } else {
        // Two half-rate streams into one at full rate, from the end so that the main chip's
        // words are read before they are overwritten.
        const int32_t out = std::min(2 * words, std::max(limit, 0));
        // With the main chip even, 3 words and a limit of 5 give x0 y0 x1 y1 x2.
        const int32_t mainPos = m.oddChip ? 1 : 0;
        for (int32_t k = out - 1; k >= 0; --k) {
          const int32_t i = k / 2;
          x[k] = (k % 2 == mainPos) ? x[i] : y[i];
        }
        return out;
      }
    case 2: {
      // The partner's word wherever the pattern picks the partner's sample.
      const uint8_t partnerBit = m.oddChip ? 0 : 1;
      for (int32_t i = 0; i < words; ++i)
        if (bits && bits[i] == partnerBit) x[i] = y[i];
      return words;
    }
    case 3:
    case 4:
      for (int32_t i = 0; i + 1 < words; i += 2) {
        // The row order decides which word of a pair takes the maximum.
        if (m.hwScaled) {
          x[i] = std::max(x[i], y[i]);
          x[i + 1] = std::min(x[i + 1], y[i + 1]);
        } else {
          x[i] = std::min(x[i], y[i]);
          x[i + 1] = std::max(x[i + 1], y[i + 1]);
        }
      }
      // An odd last word is left unmerged and out of the count.
      return words / 2 * 2;
    case 5:
      // The average is summed in 32 bits, so 20000 and 20000 give 20000 without overflow.
      for (int32_t i = 0; i < words; ++i)
        x[i] = m.hwRecon ? static_cast<int16_t>(x[i] + y[i])
                         : static_cast<int16_t>((static_cast<int32_t>(x[i]) + y[i]) / 2);
      return words;
    case 6:
    case 7:
      for (int32_t q = 0; q + 3 < words; q += 4) {
        x[q] = std::min(x[q], y[q]);
        x[q + 1] = std::max(x[q + 1], y[q + 1]);
        // Word q + 2 stays the main chip's; only word q + 3 follows the pattern bit.
        if (bits && bits[q / 4] == 1) x[q + 3] = y[q + 3];
      }
      return words / 4 * 4;
    default: return words;
  }
}
