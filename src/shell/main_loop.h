// shell/main_loop.h: how other threads reach GTK. Every reply and event from the command
// lane or a job thread comes through here; nothing in GTK ever waits for a command.
#pragma once
#include <functional>

namespace dravolint::shell {

// Runs `task` once on the default main context; callable from any thread. An exception
// thrown by the task stops there: it must never unwind through GLib's C frames.
void post_to_main_loop(std::function<void()> task);

}  // namespace dravolint::shell
