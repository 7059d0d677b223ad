// platform/glib_ptr.h: the one owner of GLib and GObject pointers.
//
// GlibPtr<T> is a unique_ptr whose deleter is the right release for T: g_error_free for a
// GError, g_variant_unref, g_hash_table_unref, g_bytes_unref, g_free for text (gchar), and
// g_object_unref for any GObject type (GFile, JSCValue, a GTK widget taken with
// g_object_ref_sink). The release is the only place a pointer is let go, so an early return
// never leaks one. Null is allowed and released as nothing.
//   GlibPtr<GFile> file(g_file_new_for_path(path.c_str()));
//   GlibPtr<gchar> uri(g_file_get_uri(file.get()));
//
// The release functions come from GLib opened on first use (platform/system_library.h): the
// core never links GLib, and a program that already holds it (GTK) shares its copy. A
// pointer only ever comes from GLib, so GLib is in the process by the time one is released.
#pragma once
#include <glib-object.h>

#include <memory>

namespace dravolint::platform {

namespace glib_detail {

struct Release {
  decltype(&::g_object_unref) object_unref = nullptr;
  decltype(&::g_free) free = nullptr;
  decltype(&::g_error_free) error_free = nullptr;
  decltype(&::g_variant_unref) variant_unref = nullptr;
  decltype(&::g_hash_table_unref) hash_table_unref = nullptr;
  decltype(&::g_bytes_unref) bytes_unref = nullptr;
  decltype(&::g_slist_free_full) slist_free_full = nullptr;
};

// GLib's release functions, resolved once.
const Release& release();

// The release of one T: g_object_unref unless T is one of GLib's own types below.
template <typename T>
struct ReleaseOf {
  static void run(T* p) { release().object_unref(p); }
};
template <>
struct ReleaseOf<GError> {
  static void run(GError* p) { release().error_free(p); }
};
template <>
struct ReleaseOf<GVariant> {
  static void run(GVariant* p) { release().variant_unref(p); }
};
template <>
struct ReleaseOf<GHashTable> {
  static void run(GHashTable* p) { release().hash_table_unref(p); }
};
template <>
struct ReleaseOf<GBytes> {
  static void run(GBytes* p) { release().bytes_unref(p); }
};
template <>
struct ReleaseOf<GSList> {
  static void run(GSList* p) { release().slist_free_full(p, release().free); }
};
template <>
struct ReleaseOf<gchar> {
  static void run(gchar* p) { release().free(p); }
};

}  // namespace glib_detail

template <typename T>
struct GlibRelease {
  void operator()(T* p) const noexcept {
    if (p != nullptr) glib_detail::ReleaseOf<T>::run(p);
  }
};

template <typename T>
using GlibPtr = std::unique_ptr<T, GlibRelease<T>>;

}  // namespace dravolint::platform
