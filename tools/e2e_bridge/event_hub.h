// tools/e2e_bridge/event_hub.h: the core's events, fanned out to every open event stream.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/event_sink.h"

namespace dravolint::e2e {

class EventHub final : public records::EventSink {
 public:
  class Subscription {
   public:
    // The next server-sent-event frame, or nullopt after `wait_ms` with nothing to send
    // (the caller then writes a keep-alive) or once the hub is closed (check closed()).
    std::optional<std::string> next(int wait_ms);
    bool closed() const;

   private:
    friend class EventHub;
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::string> frames_;
    bool closed_ = false;
  };

  void emit(std::string_view event, std::string payload_json) override;
  std::shared_ptr<Subscription> subscribe();
  void unsubscribe(const std::shared_ptr<Subscription>& subscription);
  void close_all();

  // One event as a server-sent-event frame: data is {"event":name,"payload":payload}.
  static std::string frame(std::string_view event, std::string_view payload_json);

 private:
  std::mutex lock_;
  std::vector<std::shared_ptr<Subscription>> subscriptions_;
};

}  // namespace dravolint::e2e
