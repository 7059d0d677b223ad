#include "platform/opener.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>

namespace dravolint::platform {

namespace {

struct GErrorFree {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
struct GObjectUnref {
  void operator()(gpointer p) const noexcept { g_object_unref(p); }
};
struct GFree {
  void operator()(gpointer p) const noexcept { g_free(p); }
};
struct GVariantUnref {
  void operator()(GVariant* v) const noexcept { g_variant_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
template <typename T>
using ObjectPtr = std::unique_ptr<T, GObjectUnref>;
using CharPtr = std::unique_ptr<char, GFree>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// The file:// address of a path; GIO escapes what needs escaping.
std::string file_uri(const std::string& path) {
  ObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  CharPtr uri(g_file_get_uri(file.get()));
  return uri ? std::string(uri.get()) : std::string();
}

Status launch_default(const std::string& uri) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) return Ok{};
  ErrorPtr error(raw);
  return Error{error ? std::string(error->message) : "couldn't open " + uri};
}

// Asks the file manager to show the item selected (org.freedesktop.FileManager1.ShowItems).
bool show_items(const std::string& uri) {
  GError* raw = nullptr;
  ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr bus_error(raw);
  if (!bus) return false;
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", uri.c_str());
  raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, /*timeout_msec=*/5000, nullptr, &raw));
  ErrorPtr call_error(raw);
  return reply != nullptr;
}

std::string parent_of(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

class SystemOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override { return launch_default(url); }

  Status open_path(const std::string& path) override { return launch_default(file_uri(path)); }

  Status reveal_path(const std::string& path) override {
    // Presence without following links: a dangling link is still an item to show.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Error{"that path no longer exists"};
    if (show_items(file_uri(path))) return Ok{};
    return launch_default(file_uri(parent_of(path)));
  }
};

}  // namespace

std::unique_ptr<Opener> make_system_opener() {
  return std::make_unique<SystemOpener>();
}

}  // namespace dravolint::platform
