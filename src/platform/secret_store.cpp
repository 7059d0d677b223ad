/*
 * Keeps secrets in the desktop's Secret Service through libsecret, which is opened with dlopen on
 * first use and bound once into a process-wide table of function pointers. Each operation of the
 * system store calls open() first, which checks that the table loaded, refuses the GTK main thread
 * and reaches the service. It then builds an attribute table from the fixed service name and the
 * account, and passes it with the fixed schema to one synchronous libsecret call. GErrors are
 * turned into SecretError values, with known keyring-state codes mapped to no_unlocked_keyring. An
 * in-memory store with the same interface, guarded by a mutex, serves tests.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>
#include <strings.h>

#include <map>
#include <mutex>

#include "platform/glib_ptr.h"
#include "platform/system_library.h"

namespace dravolint::platform {

SecretText::SecretText(std::string_view text) {
  text_.reserve(text.size());  // one allocation, so no unwiped old buffer is left behind
  text_.assign(text);
}
// Takes the buffer and then clears other, so the moved-from object is left empty either way;
// noexcept holds because wipe is noexcept.
SecretText::SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {
  other.wipe();
}
// Zeroes this object's own secret before taking other's, so the replaced bytes do not linger; the
// self-check keeps a self-move from wiping the only copy.
SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    wipe();
    text_ = std::move(other.text_);
    other.wipe();
  }
  return *this;
}
SecretText::~SecretText() {
  wipe();
}
// explicit_bzero is used rather than memset so the zeroing cannot be dropped as a dead store
// before clear() sets the size to zero.
void SecretText::wipe() noexcept {
  if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
  text_.clear();
}

namespace {

// The service attribute on every item, so this program's items are told apart from other programs'
// items with the same account name.
constexpr const char* kService = "app.dravolint.desktop";

// The libsecret and GLib functions the store calls, from libsecret opened on first use
// (GLib comes with it).
struct Libsecret {
  decltype(&::secret_service_get_sync) service_get_sync = nullptr;
  decltype(&::secret_password_lookupv_nonpageable_sync) password_lookupv_nonpageable_sync = nullptr;
  decltype(&::secret_password_storev_sync) password_storev_sync = nullptr;
  decltype(&::secret_password_clearv_sync) password_clearv_sync = nullptr;
  decltype(&::secret_password_free) password_free = nullptr;
  decltype(&::secret_service_search_sync) service_search_sync = nullptr;
  decltype(&::secret_item_get_locked) item_get_locked = nullptr;
  decltype(&::secret_item_get_secret) item_get_secret = nullptr;
  decltype(&::secret_value_get_text) value_get_text = nullptr;
  decltype(&::secret_value_unref) value_unref = nullptr;
  decltype(&::g_list_free_full) list_free_full = nullptr;
  decltype(&::g_object_unref) object_unref = nullptr;
  decltype(&::g_hash_table_new) hash_table_new = nullptr;
  decltype(&::g_hash_table_insert) hash_table_insert = nullptr;
  decltype(&::g_str_hash) str_hash = nullptr;
  decltype(&::g_str_equal) str_equal = nullptr;
  decltype(&::g_main_context_default) main_context_default = nullptr;
  decltype(&::g_main_context_is_owner) main_context_is_owner = nullptr;
  decltype(&::g_quark_to_string) quark_to_string = nullptr;
  std::string error;  // why libsecret cannot be used; "" when it can
};

// Binds every pointer on the first call only, inside a thread-safe static initializer. A failed
// load or a missing name leaves pointers null and sets error to the first failure SystemLibrary
// recorded. The library handle is never closed, so the pointers stay valid after `library` goes
// out of scope.
const Libsecret& libsecret() {
  static const Libsecret api = [] {
    Libsecret s;
    SystemLibrary library("libsecret-1.so.0");
    library.bind(s.service_get_sync, "secret_service_get_sync");
    library.bind(s.password_lookupv_nonpageable_sync, "secret_password_lookupv_nonpageable_sync");
    library.bind(s.password_storev_sync, "secret_password_storev_sync");
    library.bind(s.password_clearv_sync, "secret_password_clearv_sync");
    library.bind(s.password_free, "secret_password_free");
    library.bind(s.service_search_sync, "secret_service_search_sync");
    library.bind(s.item_get_locked, "secret_item_get_locked");
    library.bind(s.item_get_secret, "secret_item_get_secret");
    library.bind(s.value_get_text, "secret_value_get_text");
    library.bind(s.value_unref, "secret_value_unref");
    library.bind(s.list_free_full, "g_list_free_full");
    library.bind(s.object_unref, "g_object_unref");
    library.bind(s.hash_table_new, "g_hash_table_new");
    library.bind(s.hash_table_insert, "g_hash_table_insert");
    library.bind(s.str_hash, "g_str_hash");
    library.bind(s.str_equal, "g_str_equal");
    library.bind(s.main_context_default, "g_main_context_default");
    library.bind(s.main_context_is_owner, "g_main_context_is_owner");
    library.bind(s.quark_to_string, "g_quark_to_string");
    s.error = library.error();
    return s;
  }();
  return api;
}

// Items are matched by the service and account attributes; SECRET_SCHEMA_DONT_MATCH_NAME keeps the
// schema name out of the match. The entry with a null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {"app.dravolint.desktop.Secret",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// A password from the nonpageable lookup: wiped and freed by libsecret, not g_free.
struct PasswordFree {
  void operator()(gchar* p) const noexcept { libsecret().password_free(p); }
};
using Attributes = GlibPtr<GHashTable>;
using Password = std::unique_ptr<gchar, PasswordFree>;

// The items of a search, each released with the list.
struct ItemsFree {
  // g_list_free_full unrefs each item with g_object_unref and then frees the list nodes.
  void operator()(GList* items) const noexcept {
    libsecret().list_free_full(items, libsecret().object_unref);
  }
};
using Items = std::unique_ptr<GList, ItemsFree>;

// Drops the reference that item_get_secret handed back.
struct ValueFree {
  void operator()(SecretValue* value) const noexcept { libsecret().value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueFree>;

// Takes ownership of raw, which may be null, and frees it on return. Only operation failures are
// reclassified: a locked or missing default collection becomes no_unlocked_keyring, while
// unavailable keeps its kind. A null error or message gives the generic description, as when
// open() gets a null service with no GError.
SecretError error_of(SecretFailure kind, GError* raw) {
  GlibPtr<GError> owned(raw);
  if (owned && kind == SecretFailure::operation) {
    const char* domain = libsecret().quark_to_string(owned->domain);
    if (domain != nullptr && means_no_unlocked_keyring(domain, owned->code)) {
      kind = SecretFailure::no_unlocked_keyring;
    }
  }
  return SecretError{kind,
                     owned && owned->message ? owned->message : "unknown Secret Service error"};
}

// The blocking calls below wait on D-Bus; on the GTK main thread they would freeze the
// window, and a nested loop there could run page callbacks out of order.
bool on_main_thread() {
  // True when this thread owns the default main context, as the GTK main loop's thread does while
  // the loop runs; a worker thread that never acquired it gets false.
  return libsecret().main_context_is_owner(libsecret().main_context_default()) != FALSE;
}

// The table is made without destroy functions, so it copies nothing: the account value points into
// account's buffer. Each caller therefore uses the table within the one statement that makes it.
Attributes attributes_for(const std::string& account) {
  Attributes table(libsecret().hash_table_new(libsecret().str_hash, libsecret().str_equal));
  libsecret().hash_table_insert(table.get(), const_cast<char*>("service"),
                                const_cast<char*>(kService));
  libsecret().hash_table_insert(table.get(), const_cast<char*>("account"),
                                const_cast<char*>(account.c_str()));
  return table;
}

class SystemSecretStore final : public SecretStore {
 public:
  // The nonpageable lookup keeps the password in memory that is not swapped out until PasswordFree
  // releases it; its text is copied into a SecretText. A GError wins over any result. No error and
  // a null password mean nothing is stored, which is a success holding an empty optional.
  SecretResult<std::optional<SecretText>> lookup(std::string_view account) override {
    auto service = open();
    if (service.error) return {std::nullopt, service.error};
    const std::string name(account);
    GError* raw = nullptr;
    Password found(libsecret().password_lookupv_nonpageable_sync(
        schema(), attributes_for(name).get(), nullptr, &raw));
    if (raw != nullptr) return {std::nullopt, error_of(SecretFailure::operation, raw)};
    if (!found) return {std::optional<SecretText>{}, std::nullopt};
    return {std::optional<SecretText>{SecretText(found.get())}, std::nullopt};
  }

  SecretResult<Done> store(std::string_view account, std::string_view label,
                           const SecretText& secret) override {
    auto service = open();
    if (service.error) return {std::nullopt, service.error};
    const std::string name(account);
    const std::string shown(label);
    GError* raw = nullptr;
    // Writes into the default collection; an item with the same schema attributes is replaced, and
    // shown is the label keyring tools display.
    const gboolean stored = libsecret().password_storev_sync(
        schema(), attributes_for(name).get(), SECRET_COLLECTION_DEFAULT, shown.c_str(),
        secret.c_str(), nullptr, &raw);
    if (raw == nullptr && !stored) {
      // No error, yet nothing stored: the user closed the service's prompt to make or
      // unlock the keyring.
      return {std::nullopt, SecretError{SecretFailure::no_unlocked_keyring, "prompt dismissed"}};
    }
    if (raw != nullptr) return {std::nullopt, error_of(SecretFailure::operation, raw)};
    return {Done{}, std::nullopt};
  }

  SecretResult<Done> remove(std::string_view account) override {
    auto service = open();
    if (service.error) return {std::nullopt, service.error};
    const std::string name(account);
    GError* raw = nullptr;
    // The gboolean result is not read: only a GError counts as failure.
    libsecret().password_clearv_sync(schema(), attributes_for(name).get(), nullptr, &raw);
    if (raw != nullptr) return {std::nullopt, error_of(SecretFailure::operation, raw)};
    return {Done{}, std::nullopt};  // nothing to clear is success too
  }

  // A search without SECRET_SEARCH_UNLOCK finds locked and unlocked items alike and never
  // asks the service to unlock; secrets are loaded for the unlocked ones only.
  SecretResult<SecretPresence> peek(std::string_view account) override {
    // The service object is kept here because the search needs it, unlike the password calls,
    // which take only the schema.
    GlibPtr<SecretService> service;
    if (auto opened = open(&service); opened.error) return {std::nullopt, opened.error};
    const std::string name(account);
    GError* raw = nullptr;
    // With LOAD_SECRETS, unlocked items come back with their secrets already loaded, so
    // item_get_secret below makes no further call to the service.
    Items items(libsecret().service_search_sync(service.get(), schema(), attributes_for(name).get(),
                                                SECRET_SEARCH_LOAD_SECRETS, nullptr, &raw));
    if (raw != nullptr) return {std::nullopt, error_of(SecretFailure::operation, raw)};
    SecretPresence presence;
    if (!items) return {std::move(presence), std::nullopt};
    presence.present = true;
    // Only the first item found is read; any others are released with the list.
    auto* item = static_cast<SecretItem*>(items->data);
    if (!libsecret().item_get_locked(item)) {
      Value value(libsecret().item_get_secret(item));
      // A value that is not text leaves presence.secret empty while present stays true.
      const gchar* text = value ? libsecret().value_get_text(value.get()) : nullptr;
      if (text != nullptr) presence.secret.emplace(text);
    }
    return {std::move(presence), std::nullopt};
  }

 private:
  // Reaches the service; `kept` receives it when given.
  SecretResult<Done> open(GlibPtr<SecretService>* kept = nullptr) {
    // Checked before any other libsecret pointer is called, since those are null whenever loading
    // failed.
    if (!libsecret().error.empty()) {
      return {std::nullopt, SecretError{SecretFailure::unavailable, libsecret().error}};
    }
    // Refused before any D-Bus traffic, so a main-thread call fails at once with unavailable
    // instead of blocking.
    if (on_main_thread()) {
      return {std::nullopt,
              SecretError{SecretFailure::unavailable,
                          "the Secret Service is never called from the window's thread"}};
    }
    GError* raw = nullptr;
    GlibPtr<SecretService> service(
        libsecret().service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    // A null service without a GError still fails, with the generic description from error_of.
    if (raw != nullptr || !service)
      return {std::nullopt, error_of(SecretFailure::unavailable, raw)};
    // Without kept, the service reference is dropped on return.
    if (kept != nullptr) *kept = std::move(service);
    return {Done{}, std::nullopt};
  }
};

// One map is shared across threads under mutex_. reachable_ is fixed at construction, so an
// unreachable store fails every call with the same unavailable error, before taking the lock.
class MemorySecretStore final : public SecretStore {
 public:
  explicit MemorySecretStore(bool reachable) : reachable_(reachable) {}

  SecretResult<std::optional<SecretText>> lookup(std::string_view account) override {
    if (!reachable_) return {std::nullopt, unreachable()};
    std::lock_guard lock(mutex_);
    auto it = items_.find(std::string(account));
    if (it == items_.end()) return {std::optional<SecretText>{}, std::nullopt};
    // Returns a new SecretText copied from the stored one, since SecretText cannot be copied; the
    // map keeps its own.
    return {std::optional<SecretText>{SecretText(it->second.view())}, std::nullopt};
  }
  SecretResult<Done> store(std::string_view account, std::string_view,
                           const SecretText& secret) override {
    if (!reachable_) return {std::nullopt, unreachable()};
    std::lock_guard lock(mutex_);
    // The label is dropped. Assigning the new SecretText is a move assignment, which wipes the
    // replaced secret first.
    items_[std::string(account)] = SecretText(secret.view());
    return {Done{}, std::nullopt};
  }
  SecretResult<Done> remove(std::string_view account) override {
    if (!reachable_) return {std::nullopt, unreachable()};
    std::lock_guard lock(mutex_);
    // Erasing an absent account does nothing and still succeeds, as remove does on the service.
    items_.erase(std::string(account));
    return {Done{}, std::nullopt};
  }
  SecretResult<SecretPresence> peek(std::string_view account) override {
    if (!reachable_) return {std::nullopt, unreachable()};
    std::lock_guard lock(mutex_);
    SecretPresence presence;
    auto it = items_.find(std::string(account));
    if (it != items_.end()) {
      presence.present = true;
      // No item here is ever locked, so a present item always carries its secret.
      presence.secret.emplace(it->second.view());
    }
    return {std::move(presence), std::nullopt};
  }

 private:
  static SecretError unreachable() {
    // A fixed unavailable error with an OS-style message, the same for every call.
    return SecretError{SecretFailure::unavailable, "Could not connect: No such file or directory"};
  }
  bool reachable_;
  std::mutex mutex_;
  std::map<std::string, SecretText> items_;
};

}  // namespace

bool means_no_unlocked_keyring(std::string_view error_domain, int code) {
  // The service's own answers when the default collection is missing or locked, and the
  // D-Bus answer for a collection path that was never made (no login keyring yet).
  if (error_domain == "secret-error-quark") {
    return code == SECRET_ERROR_IS_LOCKED || code == SECRET_ERROR_NO_SUCH_OBJECT;
  }
  // Domains arrive as quark names, which error_of gets from quark_to_string.
  if (error_domain == "g-dbus-error-quark") return code == G_DBUS_ERROR_UNKNOWN_OBJECT;
  return false;
}

std::unique_ptr<SecretStore> make_system_secret_store() {
  // The system store holds no state of its own, so stores made by separate calls share only the
  // libsecret table.
  return std::make_unique<SystemSecretStore>();
}

std::unique_ptr<SecretStore> make_memory_secret_store(bool reachable) {
  // Each memory store has its own map: items stored in one are not seen by another.
  return std::make_unique<MemorySecretStore>(reachable);
}

}  // namespace dravolint::platform
