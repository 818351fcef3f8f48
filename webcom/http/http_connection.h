// One accepted connection served to its end: requests read under a deadline for the whole head,
// answered by the handler, kept alive while both sides want it.
#pragma once
#include <chrono>
#include <string>

#include "webcom/http/http_listener.h"

namespace zorvic_http {

// Serves the connection `fd` from `remoteAddr`, accepted at `acceptedAt` (its first header's
// deadline counts from then, waiting for a thread included), until it ends, then closes it.
// `stopFd` becomes readable when the listener stops: a connection waiting for a request ends at
// once, one whose request is being served ends after its answer.
void ServeConnection(int fd, const std::string& remoteAddr, std::chrono::steady_clock::time_point acceptedAt,
                     Handler& handler, const sListen& how, int stopFd);

}  // namespace zorvic_http
