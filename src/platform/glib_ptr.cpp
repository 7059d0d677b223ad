/*
 * Resolves GLib's release functions from libgobject-2.0 on the first call into one static table
 * that every GlibPtr deleter reads. The local static's initialiser runs once, even when threads
 * race to the first release.
 */
#include "platform/glib_ptr.h"

#include "platform/system_library.h"

namespace dravolint::platform::glib_detail {

const Release& release() {
  static const Release api = [] {
    Release r;
    // GObject brings GLib with it; the lookup searches both.
    SystemLibrary library("libgobject-2.0.so.0");
    library.bind(r.object_unref, "g_object_unref");
    library.bind(r.free, "g_free");
    library.bind(r.error_free, "g_error_free");
    library.bind(r.variant_unref, "g_variant_unref");
    library.bind(r.hash_table_unref, "g_hash_table_unref");
    library.bind(r.bytes_unref, "g_bytes_unref");
    library.bind(r.slist_free_full, "g_slist_free_full");
    return r;
  }();
  return api;
}

}  // namespace dravolint::platform::glib_detail
