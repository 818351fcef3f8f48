/*
 * Picks the help file that suits the instrument's model, the help language and service mode. The
 * names stand in one flat table, and HelpFilePath turns family, language and variant into a full
 * path. SelectHelpFile and FindHelpFile build candidate paths in order of preference and return
 * the first that HelpAvailable finds on disk, or an empty string. Nothing is cached, so a changed
 * language or model counts from the next call.
 */
#include "app/app_help.h"

#include "core/instrument_info.h"
#include "core/options.h"
#include "gui/view_service.h"
#include "platform/os/vfs.h"

namespace {

constexpr const char* kHelpFolder = "C:\\scope\\bin\\";

// The 60 names: family (Kandor, Velmar, Tolvi) x language (none, Fre, Ger, Jap, Spa, Ita, Kor,
// Chi, Prc, Rus) x variant (normal, service "S").
#define HELP_LANGUAGES(base)                                                            \
  base ".chm", base "S.chm", base "Fre.chm", base "SFre.chm", base "Ger.chm",           \
      base "SGer.chm", base "Jap.chm", base "SJap.chm", base "Spa.chm", base "SSpa.chm", \
      base "Ita.chm", base "SIta.chm", base "Kor.chm", base "SKor.chm", base "Chi.chm",  \
      base "SChi.chm", base "Prc.chm", base "SPrc.chm", base "Rus.chm", base "SRus.chm"
const char* const kHelpFiles[kHelpFileCount] = {
    HELP_LANGUAGES("corvane7123x"),
    HELP_LANGUAGES("corvane7125x"),
    HELP_LANGUAGES("corvane7125x"),
};
#undef HELP_LANGUAGES

// Variant changes fastest, then language, then family, the order in which HELP_LANGUAGES lists the
// names. Family 1, language 2, variant 1 gives (10 x 1 + 2) x 2 + 1 = 25, which is
// "corvane7125xSGer.chm".
int32_t Index(int32_t family, int32_t language, int32_t variant) {
  return (kHelpLanguages * family + language) * kHelpVariants + variant;
}

bool InTable(int32_t family, int32_t language, int32_t variant) {
  return family >= 0 && family < kHelpFamilies && language >= 0 && language < kHelpLanguages &&
         variant >= 0 && variant < kHelpVariants;
}

// A help file is there when the file is, or the help folder it stands for.
bool HelpAvailable(const std::string& path) {
  if (FileExists(path.c_str())) return true;
  const std::string folder = HelpFolderOf(path);
  return !folder.empty() && plat::vfs::IsDirectory(folder);
}

// A stored language outside 0-9 counts as 0, the names without a language suffix, so the table
// index stays in range.
int32_t CurrentLanguage() {
  const int32_t language = GetHelpLanguage();
  return language >= 0 && language < kHelpLanguages ? language : 0;
}

}  // namespace

const char* HelpFileName(int32_t index) {
  if (index < 0 || index >= kHelpFileCount) return nullptr;
  return kHelpFiles[index];
}

std::string HelpFilePath(int32_t family, int32_t language, int32_t variant) {
  if (!InTable(family, language, variant)) return {};
  return std::string(kHelpFolder) + kHelpFiles[Index(family, language, variant)];
}

int32_t CurrentHelpFamily() {
  if (g_InstrumentInfo.IsVelmarModel()) return 1;
  if (g_InstrumentInfo.IsTolviModel()) return 2;
  return 0;
}

std::string SelectHelpFile(bool serviceMode) {
  const int32_t family = CurrentHelpFamily();
  const int32_t language = CurrentLanguage();
  // A missing service file falls through to the normal file of the same language; no other
  // language is tried.
  if (serviceMode) {
    std::string service = HelpFilePath(family, language, 1);
    if (HelpAvailable(service)) return service;
  }
  std::string normal = HelpFilePath(family, language, 0);
  if (HelpAvailable(normal)) return normal;
  return {};
}

std::string FindHelpFile(int32_t language, int32_t variant) {
  if (variant < 0 || variant >= kHelpVariants) return {};
  const int32_t family = CurrentHelpFamily();
  if (language >= 0 && language < kHelpLanguages) {
    std::string path = HelpFilePath(family, language, variant);
    if (HelpAvailable(path)) return path;
  }
  // The variant is kept here: a missing service file is not replaced by the normal one, unlike in
  // SelectHelpFile.
  std::string fallback = HelpFilePath(family, CurrentLanguage(), variant);
  if (HelpAvailable(fallback)) return fallback;
  return {};
}
