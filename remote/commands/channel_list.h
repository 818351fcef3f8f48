// Lists of digital channels as remote clients write them: "@" followed by comma-separated items,
// each a channel number or two numbers joined by a colon ("@0:7,9,12:15"). Blanks and tabs may
// stand anywhere. The bus, pattern and state commands read the channels through one parsed
// record, rewritten by every parse; a parse and the use of its result are one command.
#pragma once
#include <cstdint>

#include "remote/lang/pxl_base.h"

// The longest list text, and the most items one list holds.
inline constexpr int32_t kChannelListTextMax = 260;
inline constexpr int32_t kChannelListItems = 16;
// Channel numbers run from 0 to 15.
inline constexpr int32_t kChannelListLastChannel = 15;

struct sChannelListItem {
  int32_t used;   // 1 once parsed, else -1
  int32_t first;  // the channel, or the first of a range
  int32_t last;   // the other end of a range; -1 for a single channel
};

struct sChannelList {
  int32_t count;  // items parsed; -1 when none
  sChannelListItem items[kChannelListItems];
  char texts[kChannelListItems][kChannelListTextMax];
};

// The one parsed list.
sChannelList& ChannelList();

// Empties the list: no items, every slot unused, every text empty.
void ResetChannelList();
// Parses `text` into the list. -24 for a text longer than 260 characters or of more than 16
// items (nothing parsed); -25 for a text without "@" or with nothing after it, and for a number
// outside 0-15; -26 for an item that does not begin with a digit. The first bad item ends the
// parse; the list's count is set only when every item is good.
pxl_status ParseChannelList(const char* text);
// Calls `each(channel)` for every channel of the parsed list, a range from its first to its last
// channel in either order; stops at the first non-zero status, which it returns.
template <typename Each>
pxl_status ForEachListedChannel(Each each) {
  const sChannelList& list = ChannelList();
  for (int32_t i = 0; i < list.count; ++i) {
    const sChannelListItem& item = list.items[i];
    const int32_t last = item.last < 0 ? item.first : item.last;
    const int32_t step = last >= item.first ? 1 : -1;
    for (int32_t c = item.first;; c += step) {
      if (const pxl_status s = each(c)) return s;
      if (c == last) break;
    }
  }
  return 0;
}
