/*
 * Runs a dialog over a 32-byte buffer that is read and written as a hex number, as text or as a
 * float. Clicks on the radio buttons store the format and channel; Read and Write then pass the
 * text fields through the buffer in the stored format. Numbers lie big-endian from the first byte
 * on, and all three formats share the same bytes, so a value written in one can be read back in
 * another.
 */
#include "gui/i2c_debug_dlg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace i2c_debug_dlg {

constexpr int32_t kHexDigitsPerByte = 2;
constexpr int32_t kBitsPerByte = 8;

// The bytes 12 34 (hex) with a count of 2 give 0x1234, and a count of 0 gives 0. Above four bytes
// the first ones would be shifted out of the result.
uint32_t BigEndian(const uint8_t* bytes, int32_t count) {
  uint32_t value = 0;
  for (int32_t i = 0; i < count; ++i) value = (value << kBitsPerByte) | bytes[i];
  return value;
}

// Fills from the last byte back, taking the low eight bits each time: 0x1234 with a count of 2
// stores 12 34 (hex). Bits that do not fit into the count are dropped.
void PutBigEndian(uint32_t value, uint8_t* bytes, int32_t count) {
  for (int32_t i = count - 1; i >= 0; --i, value >>= kBitsPerByte)
    bytes[i] = static_cast<uint8_t>(value);
}

// Strips blanks only; tabs and other white space stay. A text of nothing but blanks becomes empty.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// WS_GROUP on the first button of each radio set starts a new group, so format and channel are
// chosen independently. The ids within a set must follow one another, as the dialog turns them
// into a value by subtraction.
ui::DialogTemplate I2cTemplate() {
  using Dlg = CI2CDbDlg;
  const DWORD v = WS_VISIBLE;
  const DWORD radio = v | BS_AUTORADIOBUTTON;
  const DWORD push = v | BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP;
  const DWORD edit = v | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP;
  ui::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 206;
  t.cy = 124;
  t.caption = "I2C Debug";
  t.items = {
      {WC_BUTTON, "Format", -1, v | BS_GROUPBOX, 0, 7, 7, 60, 52},
      {WC_BUTTON, "Hex", Dlg::kHexId, radio | WS_GROUP | WS_TABSTOP, 0, 14, 18, 44, 10},
      {WC_BUTTON, "ASCII", Dlg::kAsciiId, radio, 0, 14, 30, 44, 10},
      {WC_BUTTON, "Float", Dlg::kFloatId, radio, 0, 14, 42, 44, 10},
      {WC_BUTTON, "Channel", -1, v | BS_GROUPBOX, 0, 74, 7, 64, 64},
      {WC_BUTTON, "Channel 1", Dlg::kChannel1Id, radio | WS_GROUP | WS_TABSTOP, 0, 80, 18, 52, 10},
      {WC_BUTTON, "Channel 2", Dlg::kChannel1Id + 1, radio, 0, 80, 30, 52, 10},
      {WC_BUTTON, "Channel 3", Dlg::kChannel1Id + 2, radio, 0, 80, 42, 52, 10},
      {WC_BUTTON, "Channel 4", Dlg::kChannel1Id + 3, radio, 0, 80, 54, 52, 10},
      {WC_STATIC, "Bytes", -1, v, 0, 7, 78, 30, 8},
      {WC_EDIT, "4", Dlg::kCountId, edit, 0, 40, 76, 30, 14},
      {WC_STATIC, "Data", -1, v, 0, 7, 98, 30, 8},
      {WC_EDIT, "", Dlg::kDataId, edit, 0, 40, 96, 98, 14},
      {WC_BUTTON, "Read", Dlg::kReadId, push, 0, 146, 7, 54, 14},
      {WC_BUTTON, "Write", Dlg::kWriteId, push, 0, 146, 24, 54, 14},
      {WC_BUTTON, "Reset Smart Probe", Dlg::kResetProbeId, push, 0, 146, 41, 54, 14},
      {WC_BUTTON, "Close", IDCANCEL, push, 0, 146, 96, 54, 14},
  };
  return t;
}

}  // namespace i2c_debug_dlg

std::string cI2cDebugBuffer::Read(int32_t format, int32_t count) const {
  using namespace i2c_debug_dlg;
  // One byte more than the buffer and zeroed, so a copy of all 32 bytes still ends in a
  // terminator.
  char text[kBytes + 1] = {};
  switch (format) {
    case kHex: {
      const int32_t n = std::clamp(count, 0, kNumberBytes);
      // Leading zeros are not printed: the bytes 00 0A read as "a", and a count of 0 reads as "0".
      std::snprintf(text, sizeof text, "%x", BigEndian(bytes_, n));
      return text;
    }
    case kAscii: {
      const auto n = static_cast<size_t>(std::clamp(count, 0, static_cast<int32_t>(kBytes)));
      std::memcpy(text, bytes_, n);
      return text;  // ends at the count or at the buffer's own terminator
    }
    case kFloat: {
      // The count plays no part for a float. The four bytes are taken as its bit pattern: 3F 80 00
      // 00 reads as 1.
      const uint32_t word = BigEndian(bytes_, kNumberBytes);
      float value = 0;
      std::memcpy(&value, &word, sizeof value);
      std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
      return text;
    }
    default: return "";
  }
}

bool cI2cDebugBuffer::Write(int32_t format, const std::string& text) {
  using namespace i2c_debug_dlg;
  switch (format) {
    case kAscii: {
      // At most 31 characters, which leaves room for the terminator. Bytes behind it keep their
      // old content.
      const size_t n = std::min(text.size(), kBytes - 1);
      std::memcpy(bytes_, text.data(), n);
      bytes_[n] = 0;
      return true;
    }
    case kFloat: {
      const std::string t = Trimmed(text);
      if (t.empty()) return false;
      char* end = nullptr;
      errno = 0;
      const float value = std::strtof(t.c_str(), &end);
      // The whole text must be used up, so "1.5x" is refused; so are values out of range and the
      // "inf" and "nan" that strtof accepts. 1.5 is stored as 3F C0 00 00.
      if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) return false;
      uint32_t word = 0;
      std::memcpy(&word, &value, sizeof word);
      PutBigEndian(word, bytes_, kNumberBytes);
      return true;
    }
    case kHex: {
      std::string t = Trimmed(text);
      // A lone "0x" is too short to lose its prefix and then fails the digit test on the x.
      if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
      if (t.empty() || t.size() > static_cast<size_t>(kNumberBytes * kHexDigitsPerByte)) return false;
      for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      // Rounds an odd digit count up: "123" takes (3 + 1) / 2 = 2 bytes, 01 23. The bytes after
      // them are left alone.
      const auto bytes = static_cast<int32_t>((t.size() + 1) / kHexDigitsPerByte);
      PutBigEndian(static_cast<uint32_t>(std::strtoul(t.c_str(), nullptr, 16)), bytes_, bytes);
      return true;
    }
    default: return false;
  }
}

CI2CDbDlg::CI2CDbDlg() : CScopeDlg(kDialogId, HWND()) { SetTemplate(i2c_debug_dlg::I2cTemplate()); }

BOOL CI2CDbDlg::OnInitDialog() {
  CScopeDlg::OnInitDialog();
  // The buttons are set from the stored choices, so the dialog opens showing the format and
  // channel that Read and Write will use.
  ui::CheckRadioButton(Hwnd(), kHexId, kFloatId, kHexId + format_);
  ui::CheckRadioButton(Hwnd(), kChannel1Id, kChannel1Id + kChannels - 1, kChannel1Id + channel_);
  return TRUE;
}

bool CI2CDbDlg::OnDialogMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  const int32_t id = LOWORD(wParam);
  if (id >= kHexId && id <= kFloatId) {
    // Relies on the radio ids standing in the order of eFormat: 25822 - 25820 = 2 is kFloat.
    format_ = id - kHexId;
  } else if (id >= kChannel1Id && id < kChannel1Id + kChannels) {
    channel_ = id - kChannel1Id;
  } else if (id == kReadId) {
    ReadBuffer();
  } else if (id == kWriteId) {
    // The probe reset passes the next test and counts as handled without any action; other ids,
    // Close among them, return false.
    WriteBuffer();
  } else if (id != kResetProbeId) {
    return false;
  }
  *result = 0;
  return true;
}

void CI2CDbDlg::ReadBuffer() {
  const std::string count = ui::GetWindowTextString(ui::GetDlgItem(Hwnd(), kCountId));
  // A count the field cannot hold is held to the buffer by Read.
  const long typed = std::strtol(count.c_str(), nullptr, 10);
  // Clamped while still a long, so a huge number cannot wrap in the cast. A text without a number
  // gives 0.
  const auto n = static_cast<int32_t>(std::clamp(typed, 0L, static_cast<long>(cI2cDebugBuffer::kBytes)));
  ui::SetWindowText(ui::GetDlgItem(Hwnd(), kDataId), buffer_.Read(format_, n).c_str());
}

// A text that does not parse leaves the buffer as it was, and the field keeps what was typed.
void CI2CDbDlg::WriteBuffer() {
  buffer_.Write(format_, ui::GetWindowTextString(ui::GetDlgItem(Hwnd(), kDataId)));
}
