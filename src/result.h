// result.h: a value, or the text of what went wrong. The one header outside every module.
//
// Errors are sentences for the user and travel up unchanged; the layer that knows the
// context adds it once. No default constructor, so `return {};` can never pass for success.
//   Result<std::string> r = read_text(path);
//   if (!r.ok()) return r.error();
#pragma once
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace dravolint {

struct Error {
  std::string text;  // one line, written for the user
  // The system's error number when the failure came from a system call, else 0. Code that
  // must tell one failure from another reads this, never the text.
  int os_errno = 0;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}      // NOLINT
  bool ok() const { return v_.index() == 0; }
  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const Error& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, Error> v_;
};

struct Ok {};
using Status = Result<Ok>;  // success is `return Ok{};`

}  // namespace dravolint
