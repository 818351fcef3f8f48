// The instrument's help files: C:\scope\bin\corvane7123x*.chm (Kandor) and corvane7125x*.chm
// (Velmar, Tolvi), by board family, help language (0-9) and variant (0 normal, 1 service).
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kHelpFamilies = 3;
constexpr int32_t kHelpLanguages = 10;
constexpr int32_t kHelpVariants = 2;
constexpr int32_t kHelpFileCount = kHelpFamilies * kHelpLanguages * kHelpVariants;

// File name of entry ((10 x family + language) x 2 + variant) of the table; null outside it.
const char* HelpFileName(int32_t index);
// The full path of a table entry ("C:\scope\bin\..."); empty outside the table.
std::string HelpFilePath(int32_t family, int32_t language, int32_t variant);
// The help family of the current model: 0 Kandor, 1 Velmar, 2 Tolvi.
int32_t CurrentHelpFamily();

// The help file the application uses: in service mode the service variant and, when it does not
// exist, the normal file; otherwise the normal file; of the current family and help language.
// Empty when none exists.
std::string SelectHelpFile(bool serviceMode);

// The help file of a topic language (0-9) and variant (0-1) of the current family, falling back
// to the current help language's file of that variant when it does not exist. Empty when the
// file does not exist, or for a variant outside 0-1 (a language outside 0-9 takes the current
// help language).
std::string FindHelpFile(int32_t language, int32_t variant);
