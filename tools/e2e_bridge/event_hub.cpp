// tools/e2e_bridge/event_hub.cpp
#include "event_hub.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

namespace dravolint::e2e {

std::optional<std::string> EventHub::Subscription::next(int wait_ms) {
  std::unique_lock guard(lock_);
  ready_.wait_for(guard, std::chrono::milliseconds(wait_ms),
                  [&] { return closed_ || !frames_.empty(); });
  if (frames_.empty()) return std::nullopt;
  std::string frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

bool EventHub::Subscription::closed() const {
  std::lock_guard guard(lock_);
  return closed_;
}

std::string EventHub::frame(std::string_view event, std::string_view payload_json) {
  // The payload is the core's compact JSON; parsing it again keeps a damaged payload from
  // breaking the frame, and dump() never writes a raw line break. An ordered value, so the
  // payload's keys reach the page in the order the core wrote them, not sorted.
  using Ordered = nlohmann::ordered_json;
  Ordered payload = Ordered::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) payload = std::string(payload_json);
  Ordered data = Ordered::object();
  data["event"] = std::string(event);
  data["payload"] = std::move(payload);
  return "data: " + data.dump(-1, ' ', false, Ordered::error_handler_t::replace) + "\n\n";
}

void EventHub::emit(std::string_view event, std::string payload_json) {
  const std::string text = frame(event, payload_json);
  std::lock_guard guard(lock_);
  for (const auto& s : subscriptions_) {
    {
      std::lock_guard inner(s->lock_);
      s->frames_.push_back(text);
    }
    s->ready_.notify_one();
  }
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe() {
  auto s = std::make_shared<Subscription>();
  std::lock_guard guard(lock_);
  subscriptions_.push_back(s);
  return s;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscription>& subscription) {
  std::lock_guard guard(lock_);
  subscriptions_.erase(std::remove(subscriptions_.begin(), subscriptions_.end(), subscription),
                       subscriptions_.end());
}

void EventHub::close_all() {
  std::lock_guard guard(lock_);
  for (const auto& s : subscriptions_) {
    {
      std::lock_guard inner(s->lock_);
      s->closed_ = true;
    }
    s->ready_.notify_all();
  }
}

}  // namespace dravolint::e2e
