// shell/main_loop.cpp
#include "shell/main_loop.h"

#include <glib.h>

#include <memory>

#include "shell/callback_guard.h"

namespace dravolint::shell {

void post_to_main_loop(std::function<void()> task) {
  using Task = std::function<void()>;
  auto boxed = std::make_unique<Task>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guard_callback("a main loop task", [&] { (*static_cast<Task*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      boxed.release(),  // GLib owns the box now; the notify below takes it back
      [](gpointer data) { std::unique_ptr<Task> owned(static_cast<Task*>(data)); });
}

}  // namespace dravolint::shell
