#include "app/applying.h"

#include "app/app_state.h"

namespace dravolint::app {

const std::atomic<std::uint64_t>& applying_counter(App& app) {
  return app.state().applying;
}

ApplyingGuard::ApplyingGuard(App& app)
    : counter_(app.state().applying),
      watches_(app.state().watches),
      batch_(watches_.own_changes().begin()) {
  counter_.fetch_add(1, std::memory_order_seq_cst);
}

journal::MoveNotice ApplyingGuard::notice() const {
  if (!watches_.any()) return {};
  return [&own = watches_.own_changes(), batch = batch_](const std::string& path,
                                                         const platform::FileMark& file) {
    own.expect(batch, path, file);
  };
}

ApplyingGuard::~ApplyingGuard() {
  // inotify delivers a batch's records after its renames return: each watch handles what is
  // queued while the count is still up. Bounded, so a watch busy with a huge new folder
  // cannot hold the command lane for long; records read later still find the batch's files
  // known as its own for a while.
  watches_.drain_all(kDrainLimit);
  watches_.own_changes().end(batch_);
  counter_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace dravolint::app
