/*
 * Keeps a small process-wide list of signal labels, sorted by text, with an age in each entry that
 * records how recently it was used. Additions pass through one routine that normalises the text,
 * looks for its family, replaces the oldest entry when the list is full, and then renews the age
 * before sorting. The ages run from 0 to size - 1 without gaps or repeats, and both replacement
 * and saving rely on that. Files are written oldest first, so reading them back through the same
 * routine rebuilds the ages.
 */
#include "gui/label_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/os/file.h"
#include "settings/control_kinds.h"

namespace label_list {

// Text settings of the label kind take this character set.
constexpr uint32_t kLabelCharSet = 1;

struct sLabelListState {
  std::vector<sLabelListEntry> entries;
  bool loaded = false;
};

sLabelListState& State() {
  static sLabelListState state;
  return state;
}

std::string PathOf(const char* name) { return std::string(kLabelListFolder) + name; }

// The order is by character code, so it depends on neither locale nor letter case rules. Sorting
// moves entries, which makes positions found earlier invalid.
void SortByText(std::vector<sLabelListEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return std::strcmp(a.text.c_str(), b.text.c_str()) < 0;
  });
}

// The first entry in sorted order whose family is not smaller than the label's decides:
// `found` when equal; `at` is that entry's position (or the end).
void FindFamily(const std::string& label, bool* found, size_t* at) {
  const std::string family = LabelFamily(label);
  const auto& entries = State().entries;
  for (size_t k = 0; k < entries.size(); ++k) {
    const int order = std::strcmp(LabelFamily(entries[k].text).c_str(), family.c_str());
    if (order >= 0) {
      *found = order == 0;
      *at = k;
      return;
    }
  }
  *found = false;
  *at = entries.size();
}

// Only entries newer than the chosen one grow older. With ages 0, 1, 2, 3 and the entry of age 2
// chosen, 0 and 1 become 1 and 2, the chosen one becomes 0 and 3 stays, so the ages remain
// distinct.
void MakeNewest(size_t index) {
  auto& entries = State().entries;
  const int32_t age = entries[index].age;
  if (age == 0) return;
  for (sLabelListEntry& e : entries)
    if (e.age < age) ++e.age;
  entries[index].age = 0;
}

// Steps 2 to 5 of an addition, without loading or saving. False for an empty label.
bool AddToList(std::string_view text) {
  const std::string label = NormaliseLabel(text);
  if (label.empty()) return false;
  auto& entries = State().entries;
  bool found = false;
  size_t at = 0;
  FindFamily(label, &found, &at);
  if (!found) {
    if (static_cast<int32_t>(entries.size()) < kLabelListCapacity) {
      // The new entry starts as the oldest: in a list of three it gets age 3, and MakeNewest then
      // moves the others up and gives it 0.
      entries.push_back({label, static_cast<int32_t>(entries.size())});
      at = entries.size() - 1;
    } else {
      // In a full list the entry with the highest age gives up its text but keeps its age for the
      // moment, so MakeNewest still sees a gapless set.
      at = static_cast<size_t>(std::max_element(entries.begin(), entries.end(),
                                                [](const auto& a, const auto& b) {
                                                  return a.age < b.age;
                                                }) -
                               entries.begin());
      entries[at].text = label;
    }
  }
  // Must come before the sort, because `at` is a position in the present order. A label whose
  // family was found leaves the listed text unchanged.
  MakeNewest(at);
  SortByText(entries);
  return true;
}

}  // namespace label_list

std::string NormaliseLabel(std::string_view text) {
  std::string label(text.substr(0, std::min(text.size(), kLabelTextMax)));
  for (size_t k = 0; k < label.size(); ++k)
    if (!IsTextSetChar(label_list::kLabelCharSet, label[k])) {
      label.resize(k);
      break;
    }
  return label;
}

std::string LabelFamily(std::string_view text) {
  // The search starts at the second character, so a leading digit does not end the family: "1MHZ"
  // stays whole, while "RA0" gives "RA" and "D15" gives "D".
  for (size_t k = 1; k < text.size(); ++k)
    if (std::isdigit(static_cast<unsigned char>(text[k]))) return std::string(text.substr(0, k));
  return std::string(text);
}

const std::vector<sLabelListEntry>& LabelListEntries() { return label_list::State().entries; }

bool LabelListLoaded() { return label_list::State().loaded; }

// An empty label adds nothing, yet with `save` the list is still written; the result tells of the
// write and not of the addition.
bool AddLabel(std::string_view text, bool save, bool loadFirst) {
  if (loadFirst) EnsureLabelsLoaded();
  label_list::AddToList(text);
  return save ? WriteLabelFile(kLabelListFile) : true;
}

// Compares the text as given, without normalising or families: with only D0 listed, D7 returns
// false. The new order is not written to a file here.
bool TouchLabel(std::string_view text) {
  auto& entries = label_list::State().entries;
  for (size_t k = 0; k < entries.size(); ++k)
    if (entries[k].text == text) {
      label_list::MakeNewest(k);
      return true;
    }
  return false;
}

bool EnsureLabelsLoaded() {
  auto& state = label_list::State();
  if (state.loaded) return true;
  bool ok = LoadLabelFile(kLabelListFile, false);
  if (!ok) ok = LoadLabelDefaults(false);
  // Set even when both sources failed, so later calls return true without trying the files again.
  state.loaded = true;
  return ok;
}

bool LoadLabelDefaults(bool loadFirst) {
  if (LoadLabelFile(kLabelDefaultsFile, loadFirst)) return true;
  label_list::State().entries.clear();
  // Each addition becomes the newest, so the order of the built-in table sets the ages.
  for (const std::string& label : BuiltInLabels()) label_list::AddToList(label);
  // Both writes are made before the results are joined, so a failure of the first does not prevent
  // the second.
  const bool defaults = WriteLabelFile(kLabelDefaultsFile);
  const bool list = WriteLabelFile(kLabelListFile);
  return defaults && list;
}

bool LoadLabelFile(const char* name, bool /*loadFirst*/) {
  plat::crt::File file;
  if (!file.Open(label_list::PathOf(name), "r")) return false;
  // The old list is dropped only once the file is open; a read error after this point leaves the
  // labels taken so far.
  label_list::State().entries.clear();
  int32_t taken = 0;
  std::string line;
  // The count is tested before the read, so nothing is read after 75 accepted lines. A line that
  // merely renews a listed family counts as well.
  while (taken < kLabelListCapacity && file.GetLine(line))
    if (label_list::AddToList(line)) ++taken;
  const bool read = !file.Error();
  if (!file.Close() || !read) return false;
  if (std::strcmp(name, kLabelListFile) == 0) return true;
  return WriteLabelFile(kLabelListFile);
}

bool WriteLabelFile(const char* name) {
  const auto& entries = label_list::State().entries;
  // An existing file keeps its contents when the list is empty, since it is not opened.
  if (entries.empty()) return true;
  plat::crt::File file;
  if (!file.Open(label_list::PathOf(name), "w")) return false;
  bool ok = true;
  for (int32_t age = static_cast<int32_t>(entries.size()) - 1; age >= 0; --age) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [age](const sLabelListEntry& e) { return e.age == age; });
    // An age that no entry has makes the result false, but the remaining labels are still written.
    if (it == entries.end()) {
      ok = false;
      continue;
    }
    if (file.Printf("%s\n", it->text.c_str()) < 0) ok = false;
  }
  // Close stands first so that it runs even after a failed line.
  return file.Close() && ok;
}

const std::vector<std::string>& BuiltInLabels() {
  static const std::vector<std::string> labels = {
      "0H",    "0X",     "1MHZ",   "1KHZ",  "A0",    "AD0",    "ALE",   "AS_",    "ACK",
      "ADDR0", "B0",     "BASE",   "BHE_",  "BIT0",  "BLE_",   "CAS_",  "CE_",    "CLR",
      "CNT",   "CP",     "CS_",    "CTL",   "CLK",   "CLOCK",  "CONT",  "D0",     "DS_",
      "DT/R_", "DATA0",  "DTACK",  "EN_",   "ENABLE", "HALT",  "IO",    "IRQ",    "IN",
      "INT",   "L",      "LATCH",  "LOAD",  "MCLR_", "NMI",    "OE_",   "OUT",    "PC",
      "PIN___", "PULSE", "PWM1",   "Q0",    "Q_",    "R/W_",   "RA0",   "RAS_",   "RB0",
      "RC0",   "RD0",    "RDY",    "RD_",   "RE_",   "REQ",    "RST",   "RX",     "R_/W",
      "READY", "RESET",  "STB",    "SEND",  "SHIFT", "STROBE", "T0CKI", "TX",     "U__:__",
      "U__P__", "WE_",   "WR_"};
  return labels;
}

void ForgetLabelList() {
  label_list::State().entries.clear();
  label_list::State().loaded = false;
}
