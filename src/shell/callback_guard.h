// shell/callback_guard.h: the one guard that every GLib, GTK and WebKit callback runs in.
//
// An exception must never unwind through C frames (GLib's main loop, GTK's signal emission,
// WebKit's message and scheme handlers). Each callback passes its body to `guard_callback`:
// an exception stops there, is printed ("dravolint: internal error in <where>: <reason>")
// and noted for the crash record, and its text, "internal error: <reason>", goes to the
// callback's own way of failing (an error reply to the page, a refused request); then the
// callback returns its fallback value.
//
//   return guard_callback("the invoke handler", TRUE, [&] { ...; return TRUE; },
//                         [&](const std::string& text) { pending->send(false, text); });
#pragma once
#include <source_location>
#include <string>
#include <utility>

namespace dravolint::shell {
namespace detail {

// Call inside a catch block: prints and notes the exception being handled and returns its
// text for the page. Never throws.
std::string caught_in_callback(const char* where, std::source_location location) noexcept;

}  // namespace detail

// Runs `body`; when it throws, `fail` gets the failure text and `fallback` is returned. An
// exception thrown by `fail` itself is stopped too.
template <typename R, typename Body, typename Fail>
R guard_callback(const char* where, R fallback, Body&& body, Fail&& fail,
                 std::source_location location = std::source_location::current()) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    const std::string text = detail::caught_in_callback(where, location);
    try {
      std::forward<Fail>(fail)(text);
    } catch (...) {
      detail::caught_in_callback(where, location);
    }
    return fallback;
  }
}

// For a callback that has no one to answer: the failure is logged and `fallback` returned.
template <typename R, typename Body>
R guard_callback(const char* where, R fallback, Body&& body,
                 std::source_location location = std::source_location::current()) noexcept {
  return guard_callback(
      where, fallback, std::forward<Body>(body), [](const std::string&) {}, location);
}

// For a callback that returns nothing and has no one to answer.
template <typename Body>
void guard_callback(const char* where, Body&& body,
                    std::source_location location = std::source_location::current()) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    detail::caught_in_callback(where, location);
  }
}

}  // namespace dravolint::shell
