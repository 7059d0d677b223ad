// tools/e2e_bridge/request_checks.h: who may talk to the test bridge.
//
// Anything on the machine can reach 127.0.0.1, and any web page the browser opens can send
// requests there; so every request must carry the run's token, and a Host or Origin other
// than the bridge's own (a DNS-rebinding page, another site) is refused.
#pragma once
#include <string>
#include <string_view>

namespace dravolint::e2e {

// 32 random bytes as 64 hex characters, from the kernel's generator.
std::string make_token();

// Compares without stopping at the first difference, so timing tells nothing.
bool same_token(std::string_view expected, std::string_view given);

// Host must be 127.0.0.1:<port> or localhost:<port>; Origin, when present, the same
// address behind "http://".
bool host_allowed(std::string_view host, int port);
bool origin_allowed(std::string_view origin, int port);

// The bridge object the page finds as window.__DRAVOLINT__: the desktop program's own bridge
// script over HTTP to this bridge, with the token and the bridge's address written in.
std::string http_bridge_script(std::string_view base_url, std::string_view token);

}  // namespace dravolint::e2e
