#include "app/applying.h"

#include "app/app_state.h"

namespace dravolint::app {

const std::atomic<std::uint64_t>& applying_counter(App& app) {
  return app.state().applying;
}

ApplyingGuard::ApplyingGuard(App& app)
    : counter_(app.state().applying), watches_(app.state().watches) {
  counter_.fetch_add(1, std::memory_order_seq_cst);
}

ApplyingGuard::~ApplyingGuard() {
  // inotify delivers a batch's records after its renames return: each watch handles what is
  // queued while the count is still up, so the program's own changes never alert. Bounded,
  // so a watch busy with a huge new folder cannot hold the command lane for long.
  watches_.drain_all(kDrainLimit);
  counter_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace dravolint::app
