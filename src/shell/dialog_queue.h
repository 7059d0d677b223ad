// shell/dialog_queue.h: file-dialog answers queued by a test instead of a person.
//
// Under --automation the program shows no native file dialog (nobody is there to answer
// it); each dialog takes the next answer from a queue file that the test writes: one JSON
// value a line, `null` for a cancelled dialog, a path, or a list of paths. An empty or
// missing queue answers as a cancelled dialog.
#pragma once
#include <string>
#include <vector>

#include "result.h"

namespace dravolint::shell {

// Takes the first answer from the queue at `path` and writes the rest back. An answer that
// is not null, a string or a list of strings is refused with a message.
Result<std::vector<std::string>> take_queued_dialog_answer(const std::string& path);

}  // namespace dravolint::shell
