// crash/endpoints.cpp
#include "crash/endpoints.h"

#ifndef DRAVOLINT_CRASH_REPORT_BASE
// This is the compiled-in default, used only when the build does not define the macro itself.
#define DRAVOLINT_CRASH_REPORT_BASE "https://reports.dravolint.app"
#endif

namespace dravolint::crash {

std::string_view crash_report_base() {
  return DRAVOLINT_CRASH_REPORT_BASE;
}

bool is_allowed_endpoint(std::string_view url) {
  const auto host_of = [](std::string_view rest) {
    // The host runs up to the first "/", "?" or "#", or to the end.
    return rest.substr(0, rest.find_first_of("/?#"));
  };
  if (url.starts_with("https://")) return !host_of(url.substr(8)).empty();
  if (!url.starts_with("http://")) return false;
  std::string_view host = host_of(url.substr(7));
  if (host.find('@') != std::string_view::npos) return false;  // no user part to hide a host in
  if (host.starts_with("[")) {
    // A bracketed IPv6 host passes only as the loopback "[::1]", with or without a port.
    return host == "[::1]" || host.starts_with("[::1]:");
  }
  // The port is dropped before comparing: "localhost:8080" becomes "localhost".
  host = host.substr(0, host.find(':'));
  return host == "127.0.0.1" || host == "localhost";
}

}  // namespace dravolint::crash
