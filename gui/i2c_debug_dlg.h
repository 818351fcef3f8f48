// The I2C debug dialog (673): a data buffer shown and written as a hex number, as text or as a
// float, with the channel of the smart probe it is meant for. The transfer itself is not made
// here: "Read" shows the buffer, "Write" stores the typed value in it, "Reset Smart Probe" does
// nothing. Choosing a format or a channel only stores the choice.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/scope_dlg.h"

// The buffer and its formats.
class cI2cDebugBuffer {
 public:
  static constexpr size_t kBytes = 32;
  // A hex number and a float take at most four bytes.
  static constexpr int32_t kNumberBytes = 4;
  enum eFormat : int32_t { kHex = 0, kAscii = 1, kFloat = 2 };

  // The first `count` bytes in `format`: a big-endian hex number ("%x"), the text cut at the
  // count, or the first four bytes as a big-endian float. The count is held to the buffer, and to
  // four bytes for a number; "" for another format.
  std::string Read(int32_t format, int32_t count) const;
  // Stores `text`: the text itself (cut to the buffer, terminated), a float as four big-endian
  // bytes, or a hex number of up to eight digits as its bytes big-endian from the first on. False,
  // and the buffer unchanged, when the text does not parse.
  bool Write(int32_t format, const std::string& text);
  const uint8_t* Bytes() const { return bytes_; }

 private:
  uint8_t bytes_[kBytes] = {};
};

class CI2CDbDlg : public CScopeDlg {
 public:
  static constexpr int32_t kDialogId = 673;
  static constexpr int32_t kHexId = 25820, kAsciiId = 25821, kFloatId = 25822;
  static constexpr int32_t kChannel1Id = 25830;  // to 25833
  static constexpr int32_t kCountId = 25826, kDataId = 25828;
  static constexpr int32_t kReadId = 25837, kWriteId = 25838, kResetProbeId = 25839;
  static constexpr int32_t kChannels = 4;

  CI2CDbDlg();
  BOOL OnInitDialog() override;
  bool OnDialogMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  int32_t Format() const { return format_; }
  int32_t Channel() const { return channel_; }
  const cI2cDebugBuffer& Buffer() const { return buffer_; }

 private:
  void ReadBuffer();
  void WriteBuffer();

  cI2cDebugBuffer buffer_;
  int32_t format_ = cI2cDebugBuffer::kHex;
  int32_t channel_ = 0;
};
