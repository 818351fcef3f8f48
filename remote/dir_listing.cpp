/*
 * Builds a DOS-style listing of the current directory as one string, then stores it in the listing
 * file and, if asked, hands it to the caller. WriteDirectoryListing first collects the entries,
 * the volume data and the free space, so a failed search or volume query ends with a message and
 * -1 before any output exists. The rows are then formatted through StampOf, BaseOf, ExtensionOf
 * and FormatThousands, with Append adding each line. The caller's string is assigned last, so it
 * stays untouched on failure.
 */
#include "remote/dir_listing.h"

#include <cstdio>
#include <vector>

#include "core/file_utils.h"
#include "core/user_messages.h"
#include "platform/os/vfs.h"
#include "platform/os/wintypes.h"
#include "remote/remote_support.h"

namespace {

constexpr size_t kThousandsWidth = 16;
constexpr size_t kGroup = 3;
constexpr size_t kNameWidth = 8;
constexpr size_t kDirectoryChars = 126;
constexpr int kDosYearBase = 1980;
constexpr int kCenturyBase = 1900;
constexpr int kMillennium = 2000;
constexpr uint32_t kSerialHalf = 16;
constexpr uint32_t kHalfMask = 0xFFFF;
constexpr size_t kLineSize = 512;

struct sDosStamp {
  unsigned day, month, year, hour, minute, second;
};

// Unpacks the 16-bit DOS words of the local time: day in bits 0-4, month in bits 5-8 and years
// since 1980 above them. The year loses its century, so 1999 gives 99 and 2024 (stored as 44)
// gives 24. Seconds are stored halved, so the result is always even.
sDosStamp StampOf(plat::vfs::FileTime time) {
  WORD date = 0, clock = 0;
  plat::vfs::FileTimeToDosDateTime(plat::vfs::FileTimeToLocal(time), date, clock);
  const int year = kDosYearBase + (date >> 9);
  // The values follow the field order of sDosStamp. The casts are needed because braces refuse to
  // narrow int to unsigned.
  return {date & 0x1Fu,
          (date >> 5) & 0xFu,
          static_cast<unsigned>(year < kMillennium ? year - kCenturyBase : year - kMillennium),
          static_cast<unsigned>(clock >> 11),
          (clock >> 5) & 0x3Fu,
          2u * (clock & 0x1Fu)};
}

// The base part of a short name (the long name without one), made 8 characters; its extension.
std::string BaseOf(const std::string& name) {
  // Only the last dot splits the name, and a leading dot does not count: ".profile" is all base,
  // and ExtensionOf gives three blanks for it.
  const size_t dot = name.rfind('.');
  return PadToWidth(kNameWidth, dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
}
std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "   " : name.substr(dot + 1);
}

// Text beyond 511 characters is cut. The values go through C varargs, so strings must be passed as
// c_str().
void Append(std::string& out, const char* format, auto... values) {
  char line[kLineSize];
  std::snprintf(line, sizeof line, format, values...);
  out += line;
}

}  // namespace

// Going through double keeps whole numbers exact up to 2^53. 1234567 becomes "1,234,567" with
// seven blanks in front; a result of 16 characters or more is returned unpadded.
std::string FormatThousands(int64_t value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.0f", static_cast<double>(value));
  std::string text = digits;
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  std::string grouped = text.substr(0, sign);
  const std::string body = text.substr(sign);
  for (size_t i = 0; i < body.size(); ++i) {
    // A comma goes where the digits left are a multiple of three; the sign was split off so that
    // it does not count as a digit.
    if (i > 0 && (body.size() - i) % kGroup == 0) grouped += ',';
    grouped += body[i];
  }
  return grouped.size() < kThousandsWidth
             ? std::string(kThousandsWidth - grouped.size(), ' ') + grouped
             : grouped;
}

int16_t WriteDirectoryListing(std::string* result) {
  std::vector<plat::vfs::FindData> entries;
  plat::vfs::Finder finder;
  plat::vfs::FindData entry;
  bool empty = false;
  if (finder.First("*.*", entry)) {
    do entries.push_back(entry);
    while (finder.Next(entry));
    // Next also returns false on an error, so only the last-error code tells a finished search
    // from a broken one. It must be read before another call can change it.
    if (plat::GetLastError() != ERROR_NO_MORE_FILES) {
      ShowUserMessage(MapWin32Error(plat::GetLastError()));
      return -1;
    }
  } else if (plat::GetLastError() == ERROR_FILE_NOT_FOUND) {
    empty = true;
  } else {
    ShowUserMessage(MapWin32Error(plat::GetLastError()));
    return -1;
  }
  const std::string current = plat::vfs::GetCurrentDirectory();
  plat::vfs::VolumeInfo volume;
  if (!plat::vfs::GetVolumeInformation(current, volume)) {
    ShowUserMessage(MapWin32Error(plat::GetLastError()));
    return -1;
  }
  plat::vfs::FreeSpace space;
  plat::vfs::GetDiskFreeSpace(current, space);
  const std::string directory = current.substr(0, kDirectoryChars);
  // "C:\scope" gives "C"; without a colon the whole directory text is used.
  const std::string drive = directory.substr(0, directory.find(':'));
  const std::string free = FormatThousands(static_cast<int64_t>(space.freeToCaller));

  std::string out;
  Append(out, " Volume in drive %s has no label\n", drive.c_str());
  Append(out, " Volume Serial Number is %04X-%04X\n", (volume.serial >> kSerialHalf) & kHalfMask,
         volume.serial & kHalfMask);
  Append(out, " Directory of %s\n", directory.c_str());
  out += "\n";
  if (empty) {
    out += "File not found\n";
    Append(out, "                   %s bytes free\n\n", free.c_str());
  } else {
    int32_t files = 0, folders = 0;
    int64_t total = 0;
    for (const plat::vfs::FindData& e : entries) {
      const sDosStamp t = StampOf(e.lastWriteTime);
      const std::string& shortName = e.shortName.empty() ? e.name : e.shortName;
      if (e.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Each lead is 15 characters, so with "<DIR>" and ten blanks the date starts after 30, as
        // in a file row with a three-letter extension (8+1+3+16+2).
        const std::string lead = e.name == "."    ? ".              "
                                 : e.name == ".." ? "..             "
                                                  : BaseOf(shortName) + "       ";
        Append(out, "%s<DIR>          %02u-%02u-%02u %2u:%02u:%02u %s\n", lead.c_str(), t.day,
               t.month, t.year, t.hour, t.minute, t.second, e.name.c_str());
        ++folders;
      } else {
        Append(out, "%s %s%s  %02u-%02u-%02u %2u:%02u:%02u %s\n", BaseOf(shortName).c_str(),
               ExtensionOf(shortName).c_str(),
               FormatThousands(static_cast<int64_t>(e.size)).c_str(), t.day, t.month, t.year,
               t.hour, t.minute, t.second, e.name.c_str());
        ++files;
        total += static_cast<int64_t>(e.size);
      }
    }
    Append(out, "   % 5d file(s)   %s bytes\n", files, FormatThousands(total).c_str());
    Append(out, "   % 5d dir(s)    %s bytes free\n\n", folders, free.c_str());
  }
  // Text mode: the file holds CR LF line ends.
  std::string file;
  // Only the file gets CR LF; the caller's string keeps plain LF.
  for (char c : out) {
    if (c == '\n') file += '\r';
    file += c;
  }
  plat::vfs::CreateDirectories("C:\\scope\\temp");
  std::string problem;
  if (!plat::vfs::ReplaceFileContents(kDirectoryListingFile, file, &problem)) {
    ShowUserMessageWith(MapWin32Error(plat::GetLastError()), kDirectoryListingFile, -1);
    return -1;
  }
  if (result) *result = out;
  return 0;
}
