// records/watch.h: the payloads of the folder watch's events.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record_def.h"

namespace dravolint::records {

// The payload of "watch:alert": one file that arrived with a name that breaks the standard.
struct WatchAlert {
  std::string path;    // the full path, spelled from the watched folder as it was given
  std::string name;    // the last component of `path`
  std::string status;  // "fix" or "review"
  std::string reason;
  std::optional<std::string> suggested;  // the proposed name for "fix"; null for "review"

  bool operator==(const WatchAlert&) const = default;
};

// The payload of "watch:checked": files counted since the previous one, and the name (not
// the path) of the last of them.
struct WatchChecked {
  std::uint64_t count = 0;
  std::string last;

  bool operator==(const WatchChecked&) const = default;
};

template <>
struct RecordDef<WatchAlert> {
  static constexpr std::string_view name = "WatchAlert";
  static constexpr auto members = std::tuple{
      required("path", &WatchAlert::path),           required("name", &WatchAlert::name),
      required("status", &WatchAlert::status),       required("reason", &WatchAlert::reason),
      optional("suggested", &WatchAlert::suggested),
  };
};

template <>
struct RecordDef<WatchChecked> {
  static constexpr std::string_view name = "WatchChecked";
  static constexpr auto members = std::tuple{
      required("count", &WatchChecked::count),
      required("last", &WatchChecked::last),
  };
};

// The compact payloads of "watch:alert" and "watch:checked".
std::string serialize_watch_alert(const WatchAlert& alert);
std::string serialize_watch_checked(const WatchChecked& checked);

}  // namespace dravolint::records
