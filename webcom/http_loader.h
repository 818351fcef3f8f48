// Starts an HTTP listener from the HTTP module (webcom/http/http_listener.h), loading the module
// at the first call. Until then neither the HTTP library nor the crypto libraries it links are in
// the process.
#pragma once
#include <memory>
#include <string>

#include "webcom/http/http_listener.h"

namespace zorvic {

// Null, with the reason in *problem, when the module cannot be loaded or cannot listen.
std::unique_ptr<zorvic_http::Listener> ListenHttp(zorvic_http::Handler& handler,
                                                  const zorvic_http::sListen& how,
                                                  std::string* problem);
// Whether the module is loaded (it stays loaded once it was).
bool HttpModuleLoaded();

}  // namespace zorvic
