// records/event_sink.h: where the core's events go ("scan:progress", "watch:alert", ...).
// Each front end (the desktop window, dravolint-invoke, the e2e bridge) implements it.
// emit may be called from any thread; the payload is compact JSON text.
#pragma once
#include <string>
#include <string_view>

namespace dravolint::records {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

// Drops every event; for callers that want none.
class NullEventSink final : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

}  // namespace dravolint::records
