/*
 * Opens addresses and files, and reveals paths, through GIO functions bound at run time from
 * libgio on first use rather than linked. gio() binds them once into a static table and records
 * why binding failed. Every SystemOpener method checks that error before calling through a
 * pointer. Paths become file URIs through GIO. reveal_path first asks a file manager on the
 * session bus to show the item, and only if no reply comes does it open the parent folder with the
 * default handler.
 */
#include "platform/opener.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/glib_ptr.h"
#include "platform/path_text.h"
#include "platform/system_library.h"

namespace dravolint::platform {

namespace {

// The GIO and GLib functions the opener calls, from GIO opened on first use.
struct Gio {
  decltype(&::g_file_new_for_path) file_new_for_path = nullptr;
  decltype(&::g_file_get_uri) file_get_uri = nullptr;
  decltype(&::g_app_info_launch_default_for_uri) app_info_launch_default_for_uri = nullptr;
  decltype(&::g_bus_get_sync) bus_get_sync = nullptr;
  decltype(&::g_dbus_connection_call_sync) dbus_connection_call_sync = nullptr;
  decltype(&::g_variant_builder_init) variant_builder_init = nullptr;
  decltype(&::g_variant_builder_add) variant_builder_add = nullptr;
  decltype(&::g_variant_new) variant_new = nullptr;
  std::string error;  // why GIO cannot be used; "" when it can
};

const Gio& gio() {
  // The static local is built once, on first call. A load or bind failure is left in g.error,
  // which callers test before using any pointer.
  static const Gio api = [] {
    Gio g;
    SystemLibrary library("libgio-2.0.so.0");
    library.bind(g.file_new_for_path, "g_file_new_for_path");
    library.bind(g.file_get_uri, "g_file_get_uri");
    library.bind(g.app_info_launch_default_for_uri, "g_app_info_launch_default_for_uri");
    library.bind(g.bus_get_sync, "g_bus_get_sync");
    library.bind(g.dbus_connection_call_sync, "g_dbus_connection_call_sync");
    library.bind(g.variant_builder_init, "g_variant_builder_init");
    library.bind(g.variant_builder_add, "g_variant_builder_add");
    library.bind(g.variant_new, "g_variant_new");
    g.error = library.error();
    return g;
  }();
  return api;
}

// The file:// address of a path; GIO escapes what needs escaping.
std::string file_uri(const std::string& path) {
  GlibPtr<GFile> file(gio().file_new_for_path(path.c_str()));
  GlibPtr<gchar> uri(gio().file_get_uri(file.get()));
  // A null URI yields an empty string.
  return uri ? std::string(uri.get()) : std::string();
}

Status launch_default(const std::string& uri) {
  GError* raw = nullptr;
  if (gio().app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return Ok{};
  GlibPtr<GError> error(raw);
  // Where GIO set no error, the message names the URI instead.
  return Error{error ? std::string(error->message) : "couldn't open " + uri};
}

// Asks the file manager to show the item selected (org.freedesktop.FileManager1.ShowItems).
bool show_items(const std::string& uri) {
  GError* raw = nullptr;
  GlibPtr<GDBusConnection> bus(gio().bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  // bus_error takes the error so it is freed whichever way the call went.
  GlibPtr<GError> bus_error(raw);
  if (!bus) return false;
  GVariantBuilder items;
  // A GVariantType is its type string.
  gio().variant_builder_init(&items, reinterpret_cast<const GVariantType*>("as"));
  gio().variant_builder_add(&items, "s", uri.c_str());
  raw = nullptr;
  GlibPtr<GVariant> reply(gio().dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", gio().variant_new("(ass)", &items, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, /*timeout_msec=*/5000, nullptr, &raw));
  GlibPtr<GError> call_error(raw);
  // A null reply means no file manager answered; call_error frees any error.
  return reply != nullptr;
}

class SystemOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override {
    if (!gio().error.empty()) return Error{gio().error};
    return launch_default(url);
  }

  Status open_path(const std::string& path) override {
    if (!gio().error.empty()) return Error{gio().error};
    return launch_default(file_uri(path));
  }

  Status reveal_path(const std::string& path) override {
    // Presence without following links: a dangling link is still an item to show.
    struct stat st {};
    // This is checked before the GIO error, so a missing path is reported first.
    if (::lstat(path.c_str(), &st) != 0) return Error{"that path no longer exists"};
    if (!gio().error.empty()) return Error{gio().error};
    if (show_items(file_uri(path))) return Ok{};
    // Trailing slashes are stripped first, so "/jobs/A/" opens /jobs. "/" has no parent and opens
    // "/".
    return launch_default(file_uri(parent_folder(without_trailing_slashes(path)).value_or("/")));
  }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener() {
  return std::make_unique<SystemOpener>();
}

}  // namespace dravolint::platform
