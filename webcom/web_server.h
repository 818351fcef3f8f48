// The instrument's web server: the web root's files (read-only) and the Scope and Database
// objects' members at /zorvic/scope/<member> and /zorvic/database/<member>, their arguments as
// form or query fields named as the members' parameters, the calling page's URL path as "page",
// results as JSON {"vt": kind, "value": value}.
//
// It listens on web.bind (default 127.0.0.1) and web.port (default 8080) to the peers web.allow
// lets in (the syntax of lan.allow; empty: everyone who reaches the address), and only while the
// platform services "IISAdmin" and "W3SVC" both run. Members that write files or change the
// instrument take POST only, with the login cookie a successful AuthenticatePasswd (POST) hands
// out; without a stored web-control password they are refused. Failed logins from one peer make
// it wait longer and longer before the next is tried. Bodies over 1 MiB are refused.
#pragma once
#include <cstdint>
#include <string>

namespace zorvic {

inline constexpr size_t kMaxBodyBytes = 1u << 20;

// Starts listening; false (with the reason) when the address cannot be bound or the settings are
// wrong. A running server is left as it is.
bool StartWebServer(std::string* problem);
void StopWebServer();
bool WebServerRunning();
// The port it listens on (web.port 0 picks a free one).
int32_t WebServerPort();
// Starts or stops the server so that it serves exactly while both web services run.
void FollowWebServices();

}  // namespace zorvic
