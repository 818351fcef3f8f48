// Base64 (RFC 4648 alphabet, "=" pad) for the mail client: attachments are encoded, and the
// AUTH LOGIN prompts are decoded. A coder holds the result of its last operation until the next.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CBase64Coder {
 public:
  // Encodes `length` bytes; no line breaks are inserted (the message cuts the text into lines).
  void Encode(const void* data, size_t length);
  void Encode(std::string_view text) { Encode(text.data(), text.size()); }
  // Decodes a text, skipping the control characters 7-13 and blanks. A character outside the
  // alphabet, a pad anywhere but at the end of the last group, or a lone character left over
  // makes the text invalid: the answer is false and the decoded side is empty. A last group of
  // two or three characters without its pads is accepted.
  bool Decode(std::string_view text);

  const std::string& EncodedText() const { return encoded_; }
  size_t EncodedLength() const { return encoded_.size(); }
  // The decoded bytes, followed by a zero byte (so a decoded prompt reads as a text).
  const std::string& DecodedData() const { return decoded_; }
  size_t DecodedLength() const { return decoded_.size(); }

  static bool IsSkippedChar(char ch) { return (ch >= 7 && ch <= 13) || ch == ' '; }

 private:
  std::string decoded_;
  std::string encoded_;
};
