// shell/main_loop.cpp
#include "shell/main_loop.h"

#include <glib.h>

#include <cstdio>
#include <memory>

#include "crash/capture.h"

namespace dravolint::shell {

void post_to_main_loop(std::function<void()> task) {
  using Task = std::function<void()>;
  auto boxed = std::make_unique<Task>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<Task*>(data))();
        } catch (const std::exception& e) {
          crash::note_caught_failure();
          std::fprintf(stderr, "dravolint: internal error in a main loop task: %s\n", e.what());
        } catch (...) {
          crash::note_caught_failure();
          std::fprintf(stderr, "dravolint: internal error in a main loop task\n");
        }
        return G_SOURCE_REMOVE;
      },
      boxed.release(),  // GLib owns the box now; the notify below takes it back
      [](gpointer data) { std::unique_ptr<Task> owned(static_cast<Task*>(data)); });
}

}  // namespace dravolint::shell
