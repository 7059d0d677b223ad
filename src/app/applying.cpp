#include "app/applying.h"

#include "app/app_state.h"

namespace dravolint::app {

const std::atomic<std::uint64_t>& applying_counter(App& app) {
  return app.state().applying;
}

ApplyingGuard::ApplyingGuard(App& app) : counter_(app.state().applying) {
  counter_.fetch_add(1, std::memory_order_seq_cst);
}

ApplyingGuard::~ApplyingGuard() {
  counter_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace dravolint::app
