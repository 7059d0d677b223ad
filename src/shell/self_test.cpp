// shell/self_test.cpp
#include "shell/self_test.h"

#include <cairo.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/glib_ptr.h"
#include "shell/callback_guard.h"
#include "shell/main_loop.h"

namespace dravolint::shell {
namespace {

struct SelfTest {
  WebWindow* window = nullptr;
  records::EventSink* events = nullptr;
  std::string dir;
  std::function<void(int)> done;
  std::string result;
  int client_width = 0;  // the view's size after asking for a window below the minimum
  int client_height = 0;
  std::atomic<bool> stop{false};
  std::thread emitter;
  guint dialog_timer = 0;  // answers the page's file dialogs while the checks run

  ~SelfTest() {
    stop = true;
    if (emitter.joinable()) emitter.join();
  }
};

bool passed(const std::string& result) {
  // The checks themselves are made by the smoke script from the JSON; here only whether
  // the round trips came back at all.
  return result.find("\"version\":") != std::string::npos &&
         result.find("\"event\":{") != std::string::npos;
}

// A check that failed inside a callback ends the self-test as failed.
void end_failed(SelfTest* test) {
  std::unique_ptr<SelfTest> owned(test);
  auto done = owned->done;
  owned.reset();
  done(1);
}

void take_snapshot(GObject* view, GAsyncResult* res, std::unique_ptr<SelfTest>& test) {
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, &error);
  bool shot = false;
  if (surface != nullptr) {
    shot = cairo_surface_write_to_png(surface, (test->dir + "/desktop.png").c_str()) ==
           CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
  } else {
    std::fprintf(stderr, "dravolint self-test: no screenshot: %s\n",
                 error ? error->message : "unknown");
    g_clear_error(&error);
  }
  auto done = test->done;
  const int code = passed(test->result) && shot ? 0 : 1;
  test.reset();
  done(code);
}

void on_snapshot(GObject* view, GAsyncResult* res, gpointer data) {
  std::unique_ptr<SelfTest> test(static_cast<SelfTest*>(data));
  guard_callback(
      "the self-test", 0,
      [&] {
        take_snapshot(view, res, test);
        return 0;
      },
      [&](const std::string&) {
        if (test) end_failed(test.release());
      });
}

void take_script_result(GObject* view, GAsyncResult* res, SelfTest* test) {
  test->stop = true;
  if (test->dialog_timer != 0) g_source_remove(test->dialog_timer);
  test->dialog_timer = 0;
  GError* error = nullptr;
  platform::GlibPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error));
  if (value != nullptr) {
    platform::GlibPtr<gchar> text(jsc_value_to_string(value.get()));
    test->result = text != nullptr ? text.get() : "";
  } else {
    test->result =
        std::string("{\"scriptError\":\"") + (error ? error->message : "unknown") + "\"}";
    g_clear_error(&error);
  }
  const std::size_t end = test->result.rfind('}');
  if (end != std::string::npos) {
    test->result.insert(end, ",\"clientSize\":[" + std::to_string(test->client_width) + "," +
                                 std::to_string(test->client_height) + "]");
  }
  std::ofstream(test->dir + "/self-test.json", std::ios::binary | std::ios::trunc)
      << test->result << '\n';
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot, test);
}

void on_script_done(GObject* view, GAsyncResult* res, gpointer data) {
  auto* test = static_cast<SelfTest*>(data);
  guard_callback(
      "the self-test", 0,
      [&] {
        take_script_result(view, res, test);
        return 0;
      },
      [&](const std::string&) { end_failed(test); });
}

// Plays the user at the file dialogs the checks open: a save dialog is accepted as it was
// suggested, any other dialog cancelled. The dialogs are the ones the bridge showed without
// a nested main loop, so they are found among the toplevel windows while the page waits.
gboolean answer_dialogs(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    GtkWidget* w = GTK_WIDGET(it->data);
    if (!GTK_IS_FILE_CHOOSER_DIALOG(w) || !gtk_widget_get_visible(w)) continue;
    const bool save =
        gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w)) == GTK_FILE_CHOOSER_ACTION_SAVE;
    gtk_dialog_response(GTK_DIALOG(w), save ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
  }
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

}  // namespace

const char* self_test_script() {
  return R"JS(
const bridge = window.__DRAVOLINT__;
const result = { bridge: !!bridge, title: document.title, origin: location.origin };
try { eval('1'); result.evalAllowed = true; } catch (e) { result.evalAllowed = false; }
let previous = null;
try {
  previous = localStorage.getItem('dvl_selftest_runs');
  localStorage.setItem('dvl_selftest_runs', String(Number(previous || 0) + 1));
} catch (e) { result.storageError = String(e); }
result.previousRuns = previous;
if (!bridge) return JSON.stringify(result);
const event = new Promise((resolve) => {
  bridge.listen('selftest:ping', (e) => resolve(e.payload));
});
try { result.version = await bridge.invoke('app_version', {}); } catch (e) { result.versionError = String(e); }
try { await bridge.invoke('no_such_command', {}); result.unknownCommand = 'resolved'; }
catch (e) { result.unknownCommand = e; }
result.event = await Promise.race([event, new Promise((r) => setTimeout(() => r(null), 5000))]);
// The dialogs answer through the bridge while the page stays live: a command sent while a
// dialog is open comes back before the dialog does.
const folderAnswer = bridge.dialog.open({ directory: true, title: 'Self-test folder' });
result.invokeDuringDialog = await bridge.invoke('app_version', {});
result.cancelledDialog = await folderAnswer;
result.savedPath = await bridge.dialog.save({ title: 'Self-test save', defaultPath: '/tmp/dravolint-self-test.csv',
  filters: [{ name: 'CSV', extensions: ['csv'] }] });
result.windowOpened = window.open('https://example.invalid/') !== null;
location.href = 'https://example.invalid/';  // refused: had it gone, this script would be gone too
await new Promise((r) => setTimeout(r, 500));
result.stayedOnOrigin = location.origin;
return JSON.stringify(result);
)JS";
}

void run_self_test(WebWindow& window, records::EventSink& events, const std::string& dir,
                   std::function<void(int)> done) {
  auto test = std::make_unique<SelfTest>();
  test->window = &window;
  test->events = &events;
  test->dir = dir;
  test->done = std::move(done);
  // Events reach the page from other threads in real use (scans, watches), so the check
  // emits from one too, until the page has heard it.
  SelfTest* raw = test.get();
  test->emitter = std::thread([raw] {
    for (int n = 1; !raw->stop && n <= 100; ++n) {
      raw->events->emit("selftest:ping", "{\"n\":" + std::to_string(n) + "}");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // First the minimum size: ask for a window far below it, measure the view, restore.
  gtk_window_resize(window.gtk_window(), 400, 300);
  g_timeout_add(
      700,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<SelfTest*>(data);
        GtkWidget* view = t->window->web_view();
        t->client_width = gtk_widget_get_allocated_width(view);
        t->client_height = gtk_widget_get_allocated_height(view);
        gtk_window_resize(t->window->gtk_window(), 960, 720);
        t->dialog_timer = g_timeout_add(150, answer_dialogs, nullptr);
        webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), self_test_script(),
                                                       -1, nullptr, nullptr, nullptr, nullptr,
                                                       on_script_done, t);
        return G_SOURCE_REMOVE;
      },
      test.release());
}

}  // namespace dravolint::shell
