/*
 * Leaves the list syntax to the LAN parser and admits a peer when its address, cut by an entry's
 * mask, equals that entry's network.
 */
#include "webcom/web_allow.h"

#include "platform/net/socket.h"
#include "remote/lan/inet_dr.h"

namespace zorvic {

bool ParseWebAllow(const std::string& text, WebAllowList* out) { return telsock_parseAllowList(text, out); }

bool WebPeerAllowed(const WebAllowList& list, const std::string& peer) {
  if (list.empty()) return true;
  uint32_t address = 0;
  if (!plat::net::ParseAddress(peer, &address)) return false;
  for (const auto& [net, mask] : list)
    if ((address & mask) == net) return true;
  return false;
}

}  // namespace zorvic
