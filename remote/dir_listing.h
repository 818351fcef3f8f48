// The directory listing the DISK directory query sends: the current directory's entries in the
// layout of the classic DOS directory command, written into C:\scope\temp\dir.lst.
#pragma once
#include <cstdint>
#include <string>

// The listing file.
inline constexpr const char kDirectoryListingFile[] = "C:\\scope\\temp\\dir.lst";

// Writes the listing of the current directory into the listing file (replacing what it held)
// and into `text` when given. 0, or -1 when it could not be made (the reason shown as a message).
int16_t WriteDirectoryListing(std::string* text = nullptr);

// A value with "," between groups of three digits, right-justified in 16 characters.
std::string FormatThousands(int64_t value);
