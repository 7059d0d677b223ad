// shell/dialog_native.h: the native open and save dialogs, shown for the page's options.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "result.h"
#include "shell/dialog_options.h"

namespace dravolint::shell {

// The chosen paths (none when the dialog was cancelled), or why there are none.
using DialogDone = std::function<void(Result<std::vector<std::string>>)>;

// Shows the native dialog for `options`, modal to `parent`, and returns at once: the answer
// comes through the dialog's response signal, never a nested main loop. `done` is called
// once, on the main thread. A chosen path that is not UTF-8 is refused, since the page
// could not hold it as text.
void show_native_dialog(GtkWindow* parent, const DialogOptions& options, DialogDone done);

}  // namespace dravolint::shell
