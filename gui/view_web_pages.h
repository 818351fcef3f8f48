// Web pages and help files open in the desktop's browser through the opener: the program map's
// "open" entry (platform.conf `program.open`, e.g. /usr/bin/xdg-open), which gets the address or
// the file's host path as its one argument, never through a shell. Without an opener nothing
// opens. Only https addresses and files below the help folder ever go out.
#pragma once
#include <cstdint>
#include <string>

// The program map's name of the opener.
constexpr const char* kOpenerProgram = "open";
// The instrument's own web server (its pages are not https: the opener refuses them).
constexpr const char* kLocalWebServer = "http://127.0.0.1";
// The help folder: C:\scope\help\<help file name>\ with index.html, <context id>.html and
// context.txt.
constexpr const char* kHelpPagesFolder = "C:\\scope\\help\\";

// An https address with a host and without blanks or control characters.
bool IsOpenableAddress(const std::string& address);
// A Windows path below the help folder, without "." or ".." components.
bool IsHelpFolderPath(const std::string& windowsPath);

// Opens a web page: 0 when the opener started; otherwise a code of 32 or less (2: the address
// was refused or the opener did not start). The working directory is not used: the opener
// starts in the instrument's own.
int32_t OpenWebPage(const std::string& address, const char* workingDirectory);
// Opens a file of the help folder: true when the opener started.
bool OpenHelpFile(const std::string& windowsPath);
