/*
 * Turns bytes into Base64 text and back, keeping both sides in the coder. Encoding walks the input
 * three bytes at a time. Decoding first filters the text into encoded_, checks its pads and
 * length, and then collects four 6-bit values into 24 bits. A failed decode leaves the filtered
 * text in encoded_.
 */
#include "services/base64_coder.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr uint8_t kInvalid = 0xFF;
constexpr size_t kGroupChars = 4;
constexpr size_t kGroupBytes = 3;

// The pad has no entry of its own, so a "=" between other characters fails like any foreign
// character.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

void CBase64Coder::Encode(const void* data, size_t length) {
  const auto* in = static_cast<const uint8_t*>(data);
  encoded_.clear();
  decoded_.assign(reinterpret_cast<const char*>(in), length);
  encoded_.reserve((length + 2) / kGroupBytes * kGroupChars);
  for (size_t i = 0; i < length; i += kGroupBytes) {
    // Missing bytes count as zero bits and their characters become pads: the single byte 0x4D
    // gives "TQ==".
    const size_t n = length - i < kGroupBytes ? length - i : kGroupBytes;
    const uint8_t b0 = in[i];
    const uint8_t b1 = n > 1 ? in[i + 1] : 0;
    const uint8_t b2 = n > 2 ? in[i + 2] : 0;
    encoded_ += kAlphabet[b0 >> 2];
    encoded_ += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    encoded_ += n > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : kPad;
    encoded_ += n > 2 ? kAlphabet[b2 & 63] : kPad;
  }
}

bool CBase64Coder::Decode(std::string_view text) {
  encoded_.clear();
  decoded_.clear();
  for (char ch : text)
    if (!IsSkippedChar(ch)) encoded_ += ch;
  // Pads may only close the text: at most two, in the last group of four.
  size_t pads = 0;
  while (pads < encoded_.size() && encoded_[encoded_.size() - 1 - pads] == kPad) ++pads;
  const size_t chars = encoded_.size() - pads;
  // One leftover character holds 6 bits, too few for a byte. "TQ" and "TQ==" pass, "TQ=" does not.
  if (pads > 2 || (pads > 0 && encoded_.size() % kGroupChars != 0) || chars % kGroupChars == 1)
    return false;
  std::string out;
  out.reserve(chars / kGroupChars * kGroupBytes + kGroupBytes);
  uint32_t acc = 0;
  size_t held = 0;
  for (size_t i = 0; i < chars; ++i) {
    const uint8_t v = kDecode[static_cast<uint8_t>(encoded_[i])];
    if (v == kInvalid) return false;
    acc = (acc << 6) | v;
    if (++held == kGroupChars) {
      out += static_cast<char>(acc >> 16);
      out += static_cast<char>(acc >> 8);
      out += static_cast<char>(acc);
      acc = 0;
      held = 0;
    }
  }
  // Two characters hold 12 bits, so the low 4 are dropped; three hold 18 and lose 2.
  if (held == 2) {
    out += static_cast<char>(acc >> 4);
  } else if (held == 3) {
    out += static_cast<char>(acc >> 10);
    out += static_cast<char>(acc >> 2);
  }
  decoded_ = std::move(out);
  return true;
}
