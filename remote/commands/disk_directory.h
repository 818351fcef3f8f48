// The disk directory of the DISK commands: the folder a client chose, or by the kind of file the
// instrument's own folder for it; the mask-file commands share it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The disk directory as chosen (its full path), empty before the first choice.
std::string DiskDirectoryText();
bool DiskDirectorySet();
// Chooses `folder` (it must exist) and makes it current; false leaves the choice as it was (the
// thread's last error says why).
bool SetDiskDirectory(std::string_view folder);
// Back to no choice, as at start-up (a new instrument under test).
void ForgetDiskDirectory();
// The folder files of kind `kind` go to: the disk directory once chosen, else C:\scope\setups for
// setups (6), C:\scope\masks for masks (7) and C:\scope\data for everything else.
std::string GetDiskDirectory(int32_t kind);
// Makes that folder current (made first when it is one of the instrument's own and missing).
void SelectDiskDirectory(int32_t kind);
// A name that does not depend on the current directory ("C:\x", "\x", "C:/x").
bool IsAbsolutePath(std::string_view name);
