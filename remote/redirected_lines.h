// Redirected text output: every line of a text file that holds ">" or ">>" has the text before the
// sign written, with a line end, into the file named after it (">>" appends to it, ">" starts it
// afresh, creating it either way). The names come from inside a file: each passes the user-folder
// check (CheckPathAllowed) before anything is written, so no line can reach the program or
// calibration folders or leave the file tree.
#pragma once
#include <cstdint>
#include <string_view>

enum eRedirectResult : int32_t {
  kRedirectDone = 0,
  kRedirectOpenError = 1,   // a file could not be opened ("File open error" shown)
  kRedirectWriteError = 2,  // a write failed ("File write error" shown)
  kRedirectRefused = 3,     // a name outside the user's folders (its message shown with the name)
};

// Runs the redirections of the text file `path`, line by line; the first failure ends the run.
eRedirectResult WriteRedirectedLines(std::string_view path);
