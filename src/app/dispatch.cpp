#include "app/dispatch.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/app_state.h"
#include "app/command_table.h"
#include "crash/capture.h"

namespace dravolint::app {

namespace {

// Decodes and runs one command on the thread that calls it. The page sees a result or a
// sentence, never an exception: this is one of the places where exceptions stop.
// The argument text goes as soon as it is parsed: only its value stays while the command runs.
Reply run_command(const Command& command, App& app, std::string args_json) {
  try {
    const ArgumentObject object = parse_argument_object(args_json);
    std::string().swap(args_json);
    const Args args(command.name, object);
    auto outcome = command.body(args, app);
    if (!outcome.ok()) return Reply{false, outcome.error().text};
    return Reply{true, std::move(outcome.value())};
  } catch (const std::exception& e) {
    crash::note_caught_failure();
    return Reply{false, std::string("internal error: ") + e.what()};
  } catch (...) {
    crash::note_caught_failure();
    return Reply{false, "internal error: unknown exception"};
  }
}

// The front end's responder is its own code; if it throws, the lane or the worker that
// called it must live on to answer the next request.
void answer(const Responder& respond, Reply reply) {
  try {
    respond(std::move(reply));
  } catch (...) {
  }
}

}  // namespace

Reply command_not_found(std::string_view name) {
  return Reply{false, "Command " + std::string(name) + " not found"};
}

void dispatch_command(App& app, std::string_view name, std::string args_json, Responder respond) {
  const Command* command = find_command(name);
  if (command == nullptr) {
    // Answered from the lane like any command, so no front end ever sees its responder
    // called on its own thread.
    app.state().lane.post(
        [reply = command_not_found(name), respond = std::move(respond)]() mutable {
          answer(respond, std::move(reply));
        });
    return;
  }
  auto task = [command, &app, args = std::move(args_json), respond = std::move(respond)]() mutable {
    answer(respond, run_command(*command, app, std::move(args)));
  };
  if (command->lane == Lane::command) {
    app.state().lane.post(std::move(task));
  } else {
    app.state().jobs.post(std::move(task));
  }
}

}  // namespace dravolint::app
