// Which peers may use the web pages: web.allow in platform.conf, in the syntax of lan.allow
// (addresses or address/prefix entries separated by commas or blanks; empty: everyone).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zorvic {

using WebAllowList = std::vector<std::pair<uint32_t, uint32_t>>;  // network, mask
bool ParseWebAllow(const std::string& text, WebAllowList* out);
// The dotted address `peer` is let in (always with an empty list; never when it is no address).
bool WebPeerAllowed(const WebAllowList& list, const std::string& peer);

}  // namespace zorvic
