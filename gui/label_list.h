// The process-wide list of recently used signal labels behind every label combo: at most 75
// labels of at most 6 characters, kept in least-recently-used order by an age (0 the newest),
// held sorted by text, and stored in C:\scope\config\LabelList.txt (oldest first, one label per
// line). The first list comes from LabelListDflt.txt in the same folder, or from 75 built-in
// labels when that file is missing; both files are then written.
//
// Labels of one family (the text before the first digit that follows the first character: D0,
// D7 and D15 are one family) count as one label: adding D7 to a list holding D0 keeps D0 and
// makes it the newest. GUI thread only; the list has no lock.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t kLabelListCapacity = 75;
constexpr size_t kLabelTextMax = 6;
constexpr const char* kLabelListFolder = "C:\\scope\\config";
constexpr const char* kLabelListFile = "\\LabelList.txt";
constexpr const char* kLabelDefaultsFile = "\\LabelListDflt.txt";

struct sLabelListEntry {
  std::string text;
  int32_t age = 0;
};

// The text cut to 6 characters, then before the first character outside the label character
// set (an upper-case form that text settings of the label kind refuse). May be empty.
std::string NormaliseLabel(std::string_view text);
// The family a label belongs to.
std::string LabelFamily(std::string_view text);

// The list's entries in their sorted order.
const std::vector<sLabelListEntry>& LabelListEntries();
// Whether the list has been read (or built) once.
bool LabelListLoaded();
// Adds or refreshes a label: normalised, found by its family (an empty label is never listed);
// a new family is appended while there is room, else it takes the place of the oldest entry;
// the entry becomes the newest. With `save` the list is written to LabelList.txt and the write
// gives the result; with `loadFirst` the list is loaded first.
bool AddLabel(std::string_view text, bool save, bool loadFirst);
// Makes the listed label of exactly this text the newest (false when it is not listed).
bool TouchLabel(std::string_view text);
// Loads the list once per process: LabelList.txt, else the defaults.
bool EnsureLabelsLoaded();
// Rebuilds the list from LabelListDflt.txt or the built-in labels and stores both files.
bool LoadLabelDefaults(bool loadFirst);
// Reads a list file of the folder (name as kLabelListFile): empty lines and lines without a
// label character are skipped, each line is read whole and cut to 6 characters, at most 75
// labels are taken. A file other than LabelList.txt is then written to LabelList.txt, whose
// write gives the result. False when the file cannot be opened or read.
bool LoadLabelFile(const char* name, bool loadFirst);
// Writes the list, oldest first, CR LF line ends. An empty list writes nothing and succeeds.
// A failed write leaves the list as it was.
bool WriteLabelFile(const char* name);
// The 75 built-in labels, in their order (the last is the newest after a rebuild).
const std::vector<std::string>& BuiltInLabels();
// Empties the list and forgets that it was loaded (a fresh process's state).
void ForgetLabelList();
