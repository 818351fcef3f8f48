/*
 * Turns a channel-list text into one record shared by the whole program. ParseChannelList empties
 * the record, drops blanks, splits at the commas into a local array and then hands each piece to
 * ParseItem. The count stays -1 until the last item is accepted, so after a failed parse
 * ForEachListedChannel visits nothing, even though some slots may already be filled.
 */
#include "remote/commands/channel_list.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "remote/lang/pxl_param.h"

namespace {

constexpr char kListMark = '@';
constexpr char kItemSeparator = ',';
constexpr char kRangeMark = ':';
constexpr int32_t kUnused = -1;

bool StartsWithDigit(const std::string& text) {
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
}

// The decimal number a part begins with (digits only; what follows them is not looked at);
// false for one beyond the channel numbers.
bool ReadChannel(const std::string& part, int32_t* channel) {
  int32_t value = 0;
  for (char c : part) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + (c - '0');
    // Checked after each digit, so a long run of digits is refused before it can overflow: 16 is
    // refused at its second digit.
    if (value > kChannelListLastChannel) return false;
  }
  *channel = value;
  return true;
}

pxl_status ParseItem(const std::string& text, sChannelListItem* item) {
  item->used = 1;
  const size_t colon = text.find(kRangeMark);
  // Without a colon, find gives npos, so first is the whole text; 12:15 gives 12 and 15.
  const std::string first = text.substr(0, colon);
  const std::string last = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  if (!StartsWithDigit(first) || (colon != std::string::npos && !StartsWithDigit(last)))
    return PXL_ERR_EXPRESSION_CHAR;
  if (!ReadChannel(first, &item->first)) return PXL_ERR_EXPRESSION_NESTING;
  item->last = kUnused;
  if (colon != std::string::npos && !ReadChannel(last, &item->last))
    return PXL_ERR_EXPRESSION_NESTING;
  return 0;
}

}  // namespace

sChannelList& ChannelList() {
  static sChannelList list;
  return list;
}

void ResetChannelList() {
  sChannelList& list = ChannelList();
  list.count = kUnused;
  for (int32_t i = 0; i < kChannelListItems; ++i) {
    list.items[i] = {kUnused, kUnused, kUnused};
    list.texts[i][0] = 0;
  }
}

pxl_status ParseChannelList(const char* text) {
  ResetChannelList();
  std::string clean;
  for (const char* p = text ? text : ""; *p; ++p)
    if (*p != ' ' && *p != '\t') clean += *p;
  if (clean.size() > static_cast<size_t>(kChannelListTextMax)) return PXL_ERR_EXPRESSION_TOO_LONG;
  if (clean.size() < 2 || clean[0] != kListMark) return PXL_ERR_EXPRESSION_NESTING;
  std::string rest = clean.substr(1);
  if (!rest.empty() && rest.back() == '\n') rest.pop_back();
  // Split first: a list of more items than the record holds is refused before any is parsed.
  std::string items[kChannelListItems];
  int32_t count = 0;
  size_t at = 0;
  for (;;) {
    const size_t end = rest.find(kItemSeparator, at);
    if (count == kChannelListItems) return PXL_ERR_EXPRESSION_TOO_LONG;
    // A trailing comma leaves an empty last item, which ParseItem refuses.
    items[count++] = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  sChannelList& list = ChannelList();
  for (int32_t i = 0; i < count; ++i) {
    // The @ counts towards the 260 characters, so an item has at most 259 and fits its slot with
    // the closing NUL.
    std::snprintf(list.texts[i], sizeof list.texts[i], "%s", items[i].c_str());
    if (const pxl_status s = ParseItem(items[i], &list.items[i])) return s;
  }
  list.count = count;
  return 0;
}
