// shell/web_window.cpp
#include "shell/web_window.h"

#include <gio/gio.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "app/dispatch.h"
#include "assets/asset_table.h"
#include "platform/glib_ptr.h"
#include "shell/behaviour.h"
#include "shell/bridge_script.h"
#include "shell/callback_guard.h"
#include "shell/dialog_native.h"
#include "shell/dialog_options.h"
#include "shell/dialog_queue.h"
#include "shell/main_loop.h"

namespace dravolint::shell {
namespace {

using platform::GlibPtr;

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* r) const noexcept {
    webkit_script_message_reply_unref(r);
  }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

// One message of the page waiting for its answer. Created, answered and released on the
// main thread only: the WebKit objects inside are not thread-safe.
struct PendingReply {
  ReplyPtr reply;
  GlibPtr<JSCContext> context;

  void send(bool ok, std::string_view body) { send_text(encode_reply(ok, body)); }

  void send_text(const std::string& text) {
    if (!reply) return;
    GlibPtr<GBytes> bytes(g_bytes_new(text.data(), text.size()));
    GlibPtr<JSCValue> value(jsc_value_new_string_from_bytes(context.get(), bytes.get()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
    reply.reset();
  }
};

std::shared_ptr<PendingReply> keep_reply(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>();
  pending->reply.reset(webkit_script_message_reply_ref(reply));
  pending->context.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))));
  return pending;
}

// The page sends [first, second] as two strings; anything else is refused.
bool read_pair(JSCValue* message, std::string& first, std::string& second) {
  if (!jsc_value_is_array(message)) return false;
  GlibPtr<JSCValue> a(jsc_value_object_get_property_at_index(message, 0));
  GlibPtr<JSCValue> b(jsc_value_object_get_property_at_index(message, 1));
  if (!jsc_value_is_string(a.get()) || !jsc_value_is_string(b.get())) return false;
  GlibPtr<gchar> ta(jsc_value_to_string(a.get()));
  GlibPtr<gchar> tb(jsc_value_to_string(b.get()));
  first = ta ? ta.get() : "";
  second = tb ? tb.get() : "";
  return true;
}

// An invoke: [command, argument JSON text], or with a third string, the array member of the
// result the page takes in parts (result_parts).
bool read_invoke(JSCValue* message, std::string& command, std::string& args, std::string& member) {
  if (!read_pair(message, command, args)) return false;
  member.clear();
  GlibPtr<JSCValue> c(jsc_value_object_get_property_at_index(message, 2));
  if (jsc_value_is_undefined(c.get())) return true;
  if (!jsc_value_is_string(c.get())) return false;
  GlibPtr<gchar> tc(jsc_value_to_string(c.get()));
  member = tc ? tc.get() : "";
  return true;
}

// A result in parts whose later parts wait for the page to ask for them: its text and where
// the parts lie in it; and one such part, by its place.
struct HeldResult {
  std::string text;
  ResultCut cut;
};
struct HeldPart {
  std::size_t index = 0;
  std::shared_ptr<const HeldResult> result;
};

}  // namespace

struct WebWindow::Impl : std::enable_shared_from_this<WebWindow::Impl> {
  const GeneratedContext* context = nullptr;
  app::App* app = nullptr;
  GtkWindow* window = nullptr;  // owned by GTK's list of toplevels; null once destroyed
  WebKitWebView* view = nullptr;
  GlibPtr<WebKitWebContext> web_context;
  GlibPtr<WebKitUserContentManager> content;
  std::function<bool()> close_handler;
  std::function<void()> first_load_handler;
  bool first_load_done = false;
  bool queued_dialogs = false;  // under automation: no native dialog, answers from a queue
  std::string dialog_answers;   // the queue file; none: every dialog is cancelled
  // The parts of results in parts not yet asked for, by ticket, and each result's tickets,
  // oldest first (hold_parts).
  std::map<std::string, HeldPart> held_parts;
  std::deque<std::vector<std::string>> held_part_groups;
  PageRestarts page_restarts;
  bool page_restarting = false;  // loaded again after its process ended, not yet finished
  bool page_stopping = false;    // the plain page saying the window stopped, not yet shown

  bool page_is_ours() const {
    if (view == nullptr) return false;
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && is_app_uri(uri);
  }
};

namespace {

using Impl = WebWindow::Impl;

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  GlibPtr<GError> error(g_error_new_literal(G_IO_ERROR, code, text));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_asset_request(WebKitURISchemeRequest* request, const Impl* impl) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (uri == nullptr || !is_app_uri(uri)) {
    finish_with_error(request, G_IO_ERROR_PERMISSION_DENIED, "not the app's origin");
    return;
  }
  auto asset = assets::serve_asset(impl->context->assets, path == nullptr ? "" : path);
  if (!asset.ok()) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, asset.error().text.c_str());
    return;
  }
  const gsize size = asset->bytes.size();
  GlibPtr<GBytes> bytes(g_bytes_new(asset->bytes.data(), size));
  GlibPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GlibPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              impl->context->content_security_policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  guard_callback(
      "the page's file request", 0,
      [&] {
        serve_asset_request(request, static_cast<const Impl*>(data));
        return 0;
      },
      [&](const std::string& text) {
        finish_with_error(request, G_IO_ERROR_FAILED, text.c_str());
      });
}

// A large result, or a part of one, on its way to the page (see held_result_script): the
// reply waiting for the script that carries it, and the reply's text.
struct HeldSend {
  std::shared_ptr<PendingReply> pending;
  std::string reply_text;
};

void on_held_result_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<HeldSend> sent(static_cast<HeldSend*>(data));
  GError* raw_error = nullptr;
  GlibPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  GlibPtr<GError> error(raw_error);
  guard_callback(
      "the result's delivery", 0,
      [&] {
        if (error)
          sent->pending->send(false, "The result could not be handed to the page.");
        else
          sent->pending->send_text(sent->reply_text);
        return 0;
      },
      [&](const std::string& text) { sent->pending->send(false, text); });
}

// Evaluates `script` in the page and then answers `pending` with `reply_text`, so the reply
// never names a result that did not arrive.
void send_held(WebKitWebView* view, const std::string& script,
               std::shared_ptr<PendingReply> pending, std::string reply_text) {
  auto* sent = new HeldSend{std::move(pending), std::move(reply_text)};
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, on_held_result_evaluated, sent);
}

// A result in parts (result_parts): the first part goes with the reply; the others wait here,
// each for the page to ask for it ("part" message) once it has painted what it has, so the
// engine never reads them all before the first frame. Only the newest few results keep theirs:
// a page that moved on to a newer scan never asks for an older one's.
void hold_parts(Impl* impl, const std::vector<std::string>& tickets,
                const std::shared_ptr<const HeldResult>& result) {
  for (std::size_t i = 1; i < tickets.size(); ++i)
    impl->held_parts[tickets[i]] = HeldPart{i, result};
  impl->held_part_groups.emplace_back(tickets.begin() + 1, tickets.end());
  while (impl->held_part_groups.size() > kHeldPartResults) {
    for (const std::string& ticket : impl->held_part_groups.front()) impl->held_parts.erase(ticket);
    impl->held_part_groups.pop_front();
  }
}

void take_invoke(Impl* impl, JSCValue* message, WebKitScriptMessageReply* reply,
                 std::shared_ptr<PendingReply>& pending) {
  pending = keep_reply(message, reply);
  if (!impl->page_is_ours()) {
    pending->send(false, "refused: not the app's page");
    return;
  }
  std::string command, args, member;
  if (!read_invoke(message, command, args, member)) {
    pending->send(false, "invalid bridge message");
    return;
  }
  if (impl->app == nullptr) {
    const app::Reply none = app::command_not_found(command);
    pending->send(none.ok, none.body);
    return;
  }
  // The responder runs on the command lane or a job thread: it only moves the answer to
  // the main loop, and hands its reference over so the reply is released there too. A large
  // result is written into its script there, off the main loop.
  app::Responder respond = [pending, owner = impl->weak_from_this(),
                            member = std::move(member)](app::Reply answer) mutable {
    if (!answer.ok || answer.body.size() < kHeldResultBytes ||
        !is_plain_json_literal(answer.body)) {
      post_to_main_loop([held = std::move(pending), answer = std::move(answer)]() mutable {
        held->send(answer.ok, answer.body);
      });
      return;
    }
    ResultCut cut;
    if (!member.empty()) cut = cut_result(answer.body, member);
    if (cut.cut()) {
      // Only the first part's script is written now: each other one is cut from the text
      // when the page asks for its part.
      auto tickets = std::make_shared<std::vector<std::string>>();
      for (std::size_t i = 0; i < cut.parts(); ++i) tickets->push_back(held_result_ticket());
      auto first = std::make_shared<std::string>(held_part_script(tickets->front(), 0, cut.head));
      auto parted =
          std::make_shared<HeldResult>(HeldResult{std::move(answer.body), std::move(cut)});
      parted->cut.head = std::string();
      post_to_main_loop(
          [held = std::move(pending), owner = std::move(owner), tickets, first, parted]() mutable {
            auto impl = owner.lock();
            if (!impl || !impl->page_is_ours()) {
              held->send(false, "refused: not the app's page");
              return;
            }
            hold_parts(impl.get(), *tickets, parted);
            send_held(impl->view, *first, std::move(held), held_parts_reply(*tickets));
          });
      return;
    }
    std::string ticket = held_result_ticket();
    auto script = std::make_shared<std::string>(held_result_script(ticket, answer.body));
    answer.body = std::string();  // the script holds the result now
    post_to_main_loop([held = std::move(pending), owner = std::move(owner),
                       ticket = std::move(ticket), script = std::move(script)]() mutable {
      auto impl = owner.lock();
      if (!impl || !impl->page_is_ours()) {
        held->send(false, "refused: not the app's page");
        return;
      }
      // The reply follows once the page has taken the result, so it never waits for one that
      // did not arrive.
      send_held(impl->view, *script, std::move(held), held_reply(ticket));
    });
  };
  app::dispatch_command(*impl->app, command, std::move(args), std::move(respond));
}

// Answers `reply` with the failure text when the message could not be taken: when the reply
// was not even kept, it is answered directly.
void refuse_message(const std::shared_ptr<PendingReply>& pending, WebKitScriptMessageReply* reply,
                    const std::string& text) {
  if (pending)
    pending->send(false, text);
  else
    webkit_script_message_reply_return_error_message(reply, text.c_str());
}

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                   gpointer data) {
  std::shared_ptr<PendingReply> pending;
  return guard_callback(
      "the invoke handler", TRUE,
      [&] {
        take_invoke(static_cast<Impl*>(data), message, reply, pending);
        return TRUE;
      },
      [&](const std::string& text) { refuse_message(pending, reply, text); });
}

// The page asks for the next part of a result in parts by its ticket: the part's script is
// evaluated, then the message answered. A part no longer held (an older result's) is refused.
void take_part(Impl* impl, JSCValue* message, WebKitScriptMessageReply* reply,
               std::shared_ptr<PendingReply>& pending) {
  pending = keep_reply(message, reply);
  if (!impl->page_is_ours() || !jsc_value_is_string(message)) {
    pending->send(false, "invalid bridge message");
    return;
  }
  GlibPtr<gchar> text(jsc_value_to_string(message));
  auto found = impl->held_parts.find(text ? text.get() : "");
  if (found == impl->held_parts.end()) {
    pending->send(false, "That part of the result is no longer held.");
    return;
  }
  const HeldResult& result = *found->second.result;
  const std::string script = held_part_script(
      found->first, found->second.index, cut_part(result.text, result.cut, found->second.index));
  impl->held_parts.erase(found);
  send_held(impl->view, script, pending, encode_reply(true, "null"));
}

gboolean on_part(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer data) {
  std::shared_ptr<PendingReply> pending;
  return guard_callback(
      "the part handler", TRUE,
      [&] {
        take_part(static_cast<Impl*>(data), message, reply, pending);
        return TRUE;
      },
      [&](const std::string& text) { refuse_message(pending, reply, text); });
}

void take_dialog(Impl* impl, JSCValue* message, WebKitScriptMessageReply* reply,
                 std::shared_ptr<PendingReply>& pending) {
  pending = keep_reply(message, reply);
  std::string kind, options_text;
  if (!impl->page_is_ours() || !read_pair(message, kind, options_text)) {
    pending->send(false, "invalid bridge message");
    return;
  }
  auto options = parse_dialog_options(kind, options_text);
  if (!options.ok()) {
    pending->send(false, options.error().text);
    return;
  }
  auto answer = [pending, options = options.value()](Result<std::vector<std::string>> chosen) {
    if (!chosen.ok())
      pending->send(false, chosen.error().text);
    else
      pending->send(true, dialog_answer_json(options, *chosen));
  };
  if (impl->queued_dialogs) {
    answer(take_queued_dialog_answer(impl->dialog_answers));
    return;
  }
  show_native_dialog(impl->window, *options, std::move(answer));
}

gboolean on_dialog(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                   gpointer data) {
  std::shared_ptr<PendingReply> pending;
  return guard_callback(
      "the dialog handler", TRUE,
      [&] {
        take_dialog(static_cast<Impl*>(data), message, reply, pending);
        return TRUE;
      },
      [&](const std::string& text) { refuse_message(pending, reply, text); });
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Impl*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);  // links out go through open_url instead
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (!impl->close_handler) return FALSE;
  // On a failure the window closes: the safe way out.
  return guard_callback("the window's close", FALSE,
                        [&] { return impl->close_handler() ? TRUE : FALSE; });
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  impl->window = nullptr;
  impl->view = nullptr;
}

// Shown in place of a page whose process keeps ending: the window is not left blank.
constexpr const char* kPageStoppedHtml =
    "<!doctype html><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light dark\">"
    "<title>Dravolint</title>"
    "<body style=\"font:15px sans-serif;margin:48px;max-width:560px;line-height:1.5\">"
    "<h1 style=\"font-size:20px\">This window stopped working</h1>"
    "<p>Its page ended several times in a row and was not opened again. Your drawings and the "
    "change journal are safe: any batch that was running finished or stopped, and History "
    "shows which.</p><p>Close Dravolint and open it again.</p></body>";

// The page's process ended under the window (a crash in the engine, the system's memory limit):
// the window would stay blank while the core runs on. The page is loaded again, as at start;
// one that keeps ending gets a plain page saying so instead.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the program is closing it
  guard_callback("the page's process ending", [&] {
    const PageEnded next = impl->page_restarts.after_end(PageRestarts::Clock::now());
    std::fprintf(
        stderr, "dravolint: the window's page %s; %s\n",
        reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "used too much memory" : "crashed",
        next == PageEnded::load_again     ? "loading it again"
        : next == PageEnded::show_stopped ? "it ended too often to load again"
                                          : "the window is left as it is");
    if (next == PageEnded::load_again) {
      impl->page_restarting = true;
      webkit_web_view_load_uri(view, std::string(kStartPage).c_str());
    } else if (next == PageEnded::show_stopped) {
      // On the app's own origin: the window takes no other page. It runs no script.
      const std::string at = std::string(kAppOrigin) + "/page-stopped";
      impl->page_stopping = true;
      webkit_web_view_load_alternate_html(view, kPageStoppedHtml, at.c_str(), nullptr);
    }
  });
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* impl = static_cast<Impl*>(data);
  if (event == WEBKIT_LOAD_FINISHED && std::exchange(impl->page_restarting, false)) {
    std::fprintf(stderr, "dravolint: the window's page is loaded again\n");
  }
  if (event == WEBKIT_LOAD_FINISHED && std::exchange(impl->page_stopping, false)) {
    std::fprintf(stderr, "dravolint: the window says it stopped working\n");
  }
  if (event != WEBKIT_LOAD_FINISHED || impl->first_load_done) return;
  impl->first_load_done = true;
  guard_callback("the page's first load", [&] {
    if (impl->first_load_handler) impl->first_load_handler();
  });
}

}  // namespace

struct PageEventSink::Target {
  std::mutex lock;  // guards window and waiting; the window is only used on the main thread
  WebWindow* window = nullptr;
  std::vector<PageEvent> waiting;  // emitted, not yet handed to the page; oldest first
};

PageEventSink::PageEventSink() : target_(std::make_shared<Target>()) {}

// Events that arrive while earlier ones still wait for the main loop join them: one task
// hands the page everything waiting, in order, so a flood of watch alerts costs the window a
// few script evaluations rather than one main-loop turn and one evaluation per file.
void PageEventSink::emit(std::string_view event, std::string payload_json) {
  bool first = false;
  {
    std::lock_guard guard(target_->lock);
    first = target_->waiting.empty();
    target_->waiting.push_back({std::string(event), std::move(payload_json)});
  }
  if (!first) return;  // the task posted for the first waiting event takes this one too
  post_to_main_loop([target = target_] {
    std::vector<PageEvent> events;
    WebWindow* window = nullptr;
    {
      std::lock_guard guard(target->lock);
      events.swap(target->waiting);
      window = target->window;
    }
    if (window != nullptr) window->deliver_events(events);
  });
}

void PageEventSink::attach(WebWindow* window) {
  std::lock_guard guard(target_->lock);
  target_->window = window;
}

WebWindow::WebWindow(GtkApplication* application, const GeneratedContext& context,
                     const std::string& data_dir, app::App* app, const WindowMode& mode)
    : impl_(std::make_shared<Impl>()) {
  Impl& s = *impl_;
  s.context = &context;
  s.app = app;
  s.queued_dialogs = mode.automation;
  s.dialog_answers = mode.dialog_answers;

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GlibPtr<WebKitWebsiteDataManager> data;
  if (data_dir.empty()) {
    data.reset(webkit_website_data_manager_new_ephemeral());
  } else {
    const std::string base = data_dir + "/webview";
    data.reset(webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                               "base-cache-directory", (base + "/cache").c_str(),
                                               nullptr));
  }
  s.web_context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  G_GNUC_END_IGNORE_DEPRECATIONS
  webkit_web_context_register_uri_scheme(s.web_context.get(), std::string(kAppScheme).c_str(),
                                         serve_request, impl_.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.web_context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());

  s.content.reset(webkit_user_content_manager_new());
  const std::string allow = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(context.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(s.content.get(), script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(s.content.get(), "invoke",
                                                                         nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(s.content.get(), "dialog",
                                                                         nullptr);
  g_signal_connect(s.content.get(), "script-message-with-reply-received::invoke",
                   G_CALLBACK(on_invoke), impl_.get());
  g_signal_connect(s.content.get(), "script-message-with-reply-received::dialog",
                   G_CALLBACK(on_dialog), impl_.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(s.content.get(), "part",
                                                                         nullptr);
  g_signal_connect(s.content.get(), "script-message-with-reply-received::part", G_CALLBACK(on_part),
                   impl_.get());

  s.view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", s.web_context.get(), "user-content-manager",
      s.content.get(), "is-controlled-by-automation", mode.automation ? TRUE : FALSE, nullptr));
  if (mode.automation) {
    // The driver's session gets this window's own view: the real page on its own origin.
    webkit_web_context_set_automation_allowed(s.web_context.get(), TRUE);
    g_signal_connect(s.web_context.get(), "automation-started", G_CALLBACK(on_automation_started),
                     impl_.get());
  }
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(
      settings, mode.console_to_stdout ? TRUE : FALSE);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(s.view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(s.view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(s.view, "load-changed", G_CALLBACK(on_load_changed), impl_.get());
  g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   impl_.get());

  s.window = GTK_WINDOW(gtk_application_window_new(application));
  const WindowConfig& w = context.main_window;
  gtk_window_set_title(s.window, w.title.c_str());
  gtk_window_set_default_size(s.window, w.width, w.height);
  GdkGeometry geometry{};
  geometry.min_width = w.min_width;
  geometry.min_height = w.min_height;
  gtk_window_set_geometry_hints(s.window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  // The icon is named after the application id, as the installed desktop entry and the
  // hicolor icon are: the desktop (and Wayland, which matches the window's application id to
  // that entry) shows the same icon for window, menu and tray. Run from the build folder,
  // where no theme has the icon, the window carries the drawn one.
  const std::string icon_name(kIdentifier);
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), icon_name.c_str())) {
    gtk_window_set_icon_name(s.window, icon_name.c_str());
  } else {
    GlibPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(context.default_icon.data(),
                                                     GDK_COLORSPACE_RGB, TRUE, 8, kIconSize,
                                                     kIconSize, kIconSize * 4, nullptr, nullptr));
    gtk_window_set_icon(s.window, icon.get());
  }
  gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
  g_signal_connect(s.window, "delete-event", G_CALLBACK(on_delete_event), impl_.get());
  g_signal_connect(s.window, "destroy", G_CALLBACK(on_destroy), impl_.get());
}

WebWindow::~WebWindow() {
  if (impl_->window != nullptr) {
    g_signal_handlers_disconnect_by_data(impl_->window, impl_.get());
    gtk_widget_destroy(GTK_WIDGET(impl_->window));
  }
  if (impl_->content) g_signal_handlers_disconnect_by_data(impl_->content.get(), impl_.get());
}

void WebWindow::load_start_page() {
  if (impl_->view != nullptr)
    webkit_web_view_load_uri(impl_->view, std::string(kStartPage).c_str());
}

GtkWindow* WebWindow::gtk_window() const {
  return impl_->window;
}
GtkWidget* WebWindow::web_view() const {
  return impl_->view == nullptr ? nullptr : GTK_WIDGET(impl_->view);
}

void WebWindow::deliver_events(const std::vector<PageEvent>& events) {
  if (!impl_->page_is_ours()) return;
  for (const std::string& script : event_delivery_scripts(events)) {
    webkit_web_view_evaluate_javascript(impl_->view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void WebWindow::on_close_request(std::function<bool()> handler) {
  impl_->close_handler = std::move(handler);
}
void WebWindow::on_first_load(std::function<void()> handler) {
  impl_->first_load_handler = std::move(handler);
}

void WebWindow::show() {
  if (impl_->window != nullptr) gtk_widget_show_all(GTK_WIDGET(impl_->window));
}
void WebWindow::deiconify() {
  if (impl_->window != nullptr) gtk_window_deiconify(impl_->window);
}
void WebWindow::focus() {
  if (impl_->window != nullptr) gtk_window_present(impl_->window);
}
void WebWindow::hide() {
  if (impl_->window != nullptr) gtk_widget_hide(GTK_WIDGET(impl_->window));
}

}  // namespace dravolint::shell
