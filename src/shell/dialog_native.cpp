// shell/dialog_native.cpp
#include "shell/dialog_native.h"

#include <memory>
#include <utility>

#include "platform/glib_ptr.h"
#include "shell/callback_guard.h"

namespace dravolint::shell {
namespace {

using platform::GlibPtr;

// One showing of the dialog: it holds the chooser and the callback, lives on the heap from
// show_native_dialog until on_response deletes it, and so keeps the chooser alive after
// show_native_dialog has returned.
struct DialogRun {
  GlibPtr<GtkFileChooserNative> native;
  DialogDone done;
};

// Any response other than accept, including cancel or closing the dialog, gives an empty list
// rather than an error; a single path that is not UTF-8 fails the whole answer and drops the paths
// already gathered.
Result<std::vector<std::string>> chosen_paths(GtkNativeDialog* native, gint response) {
  std::vector<std::string> chosen;
  if (response != GTK_RESPONSE_ACCEPT) return chosen;
  GlibPtr<GSList> files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native)));
  for (GSList* it = files.get(); it != nullptr; it = it->next) {
    const char* path = static_cast<const char*>(it->data);
    if (!g_utf8_validate(path, -1, nullptr))
      return Error{"The chosen path is not valid UTF-8 text."};
    chosen.emplace_back(path);
  }
  return chosen;
}

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
  // Taking ownership first frees the run and its chooser on every way out of this function,
  // including a failure that guard_callback catches.
  std::unique_ptr<DialogRun> run(static_cast<DialogRun*>(data));  // the run ends here
  // Disconnecting before `done` runs keeps any later response signal from reaching the run that is
  // freed when this function returns.
  g_signal_handlers_disconnect_by_data(native, data);
  guard_callback(
      "the file dialog", 0,
      [&] {
        run->done(chosen_paths(native, response));
        return 0;
      },
      [&](const std::string& text) { run->done(Error{text}); });
}

}  // namespace

void show_native_dialog(GtkWindow* parent, const DialogOptions& options, DialogDone done) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  // Save takes precedence over directory when both are set.
  if (options.save)
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
  else if (options.directory)
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  const std::string title =
      !options.title.empty() ? options.title : (options.save ? "Save" : "Open");
  auto run = std::make_unique<DialogRun>();
  run->native.reset(gtk_file_chooser_native_new(title.c_str(), parent, action,
                                                options.save ? "_Save" : "_Open", "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(run->native.get());
  // Only an open dialog can choose several files, whatever the options say.
  gtk_file_chooser_set_select_multiple(chooser, options.multiple && !options.save);
  if (options.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    const std::string& suggested = options.default_path;
    if (!suggested.empty()) {
      // An absolute suggestion is split: "/tmp/a.csv" opens the folder "/tmp" with the name
      // "a.csv"; a relative one only fills in the name.
      if (g_path_is_absolute(suggested.c_str())) {
        GlibPtr<gchar> folder(g_path_get_dirname(suggested.c_str()));
        GlibPtr<gchar> base(g_path_get_basename(suggested.c_str()));
        gtk_file_chooser_set_current_folder(chooser, folder.get());
        gtk_file_chooser_set_current_name(chooser, base.get());
      } else {
        gtk_file_chooser_set_current_name(chooser, suggested.c_str());
      }
    }
  }
  // A folder chooser gets no file filters.
  if (!options.directory) {
    for (const DialogFilter& f : options.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser sinks it
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const std::string& ext : f.extensions) {
        gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  run->done = std::move(done);
  GtkNativeDialog* native = GTK_NATIVE_DIALOG(run->native.get());
  gtk_native_dialog_set_modal(native, TRUE);
  // The run's ownership passes to the signal data here; on_response takes it back.
  g_signal_connect(native, "response", G_CALLBACK(on_response), run.release());
  gtk_native_dialog_show(native);
}

}  // namespace dravolint::shell
