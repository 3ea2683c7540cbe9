// GLib's headers use "signals" as a name, so they come before anything from Qt.
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/secret_service_token_protector.h"

namespace velka::platform {

namespace {

static_assert(SecretServiceTokenProtector::keyBytes == crypto_secretbox_KEYBYTES);

constexpr unsigned char sealedVersion = 1;
constexpr std::size_t sealedOverhead = 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
constexpr const char *keyLabel = "Velka PC session key";

const SecretSchema *keySchema() {
    // Built once and kept for the life of the process, as libsecret expects of a schema.
    static const SecretSchema *schema = secret_schema_new(
        "org.velka.pc.SessionKey", SECRET_SCHEMA_NONE,
        SecretServiceTokenProtector::applicationAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING,
        SecretServiceTokenProtector::purposeAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

// How long reaching the Secret Service may take: the session bus, the service's owner, and
// starting it on demand. A keyring daemon that D-Bus starts but that never takes the name
// would otherwise hold each call for the bus's activation limit of minutes.
constexpr gint64 reachTimeoutMs = 3000;
// Each keyring call once the service is there, instead of D-Bus's 25 s. The user's unlock
// prompt is no call: it waits for as long as the user takes.
constexpr int callTimeoutMs = 10000;

// libsecret talks to this name, so the check asks about the same one.
const char *secretServiceName() {
    const char *name = g_getenv("SECRET_SERVICE_BUS_NAME");
    return name ? name : "org.freedesktop.secrets";
}

int msUntil(gint64 deadline) {
    return static_cast<int>((deadline - g_get_monotonic_time()) / 1000);
}

// The session bus, or null when it cannot be reached by the deadline. g_bus_get_sync has no
// limit of its own, so the connection is made on a private main context that a timer cancels.
GDBusConnection *sessionBus(gint64 deadline) {
    struct Pending {
        GDBusConnection *bus = nullptr;
        bool done = false;
    } pending;
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable *cancellable = g_cancellable_new();
    g_bus_get(
        G_BUS_TYPE_SESSION, cancellable,
        [](GObject *, GAsyncResult *result, gpointer data) {
            auto *answer = static_cast<Pending *>(data);
            answer->bus = g_bus_get_finish(result, nullptr);
            answer->done = true;
        },
        &pending);
    GSource *timer = g_timeout_source_new(static_cast<guint>(std::max(msUntil(deadline), 0)));
    g_source_set_callback(
        timer,
        [](gpointer data) {
            g_cancellable_cancel(static_cast<GCancellable *>(data));
            return gboolean(G_SOURCE_REMOVE);
        },
        cancellable, nullptr);
    g_source_attach(timer, context);
    while (!pending.done)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    g_object_unref(cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return pending.bus;
}

// One call to the bus itself, answered by the deadline, or null.
GVariant *askBus(GDBusConnection *bus, const char *method, GVariant *arguments,
                 const char *replyType, gint64 deadline) {
    const int timeout = msUntil(deadline);
    if (timeout <= 0) {
        g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        arguments, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout, nullptr,
        &error);
    if (error)
        g_error_free(error);
    return reply;
}

bool hasOwner(GDBusConnection *bus, const char *name, gint64 deadline) {
    GVariant *reply = askBus(bus, "NameHasOwner", g_variant_new("(s)", name), "(b)", deadline);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// True once the Secret Service has an owner, started on demand, by the deadline.
bool secretServiceOwned(GDBusConnection *bus, gint64 deadline) {
    const char *name = secretServiceName();
    if (hasOwner(bus, name, deadline))
        return true;
    // The bus answers once the started service owns the name, or when its own limit ends;
    // only the first is waited for.
    GVariant *started =
        askBus(bus, "StartServiceByName", g_variant_new("(su)", name, 0u), "(u)", deadline);
    if (!started)
        return false;
    g_variant_unref(started);
    return hasOwner(bus, name, deadline);
}

// libsecret's calls go through its shared service proxy; a limit set there holds for them.
void limitKeyringCalls() {
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error)
        g_error_free(error);
    if (!service)
        return;
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), callTimeoutMs);
    g_object_unref(service);
}

// True when the keyring may be asked: the Secret Service was reached within reachTimeoutMs.
// Leaving that to libsecret would leave the wait to D-Bus's own limits.
bool reachKeyring() {
    const gint64 deadline = g_get_monotonic_time() + reachTimeoutMs * 1000;
    GDBusConnection *bus = sessionBus(deadline);
    if (!bus)
        return false;
    const bool reachable = secretServiceOwned(bus, deadline);
    // The shared connection is held while libsecret makes its proxy, so that the proxy takes
    // it instead of connecting again without a limit; the proxy keeps it from then on.
    if (reachable)
        limitKeyringCalls();
    g_object_unref(bus);
    return reachable;
}

// Base64 text of the key, as the keyring holds it.
constexpr std::size_t keyTextBytes = 64;
static_assert(keyTextBytes >=
              sodium_base64_ENCODED_LEN(crypto_secretbox_KEYBYTES, sodium_base64_VARIANT_ORIGINAL));

} // namespace

SecretServiceTokenProtector::SecretServiceTokenProtector() : sodiumReady_(sodium_init() >= 0) {}

SecretServiceTokenProtector::~SecretServiceTokenProtector() {
    forgetKey();
}

void SecretServiceTokenProtector::rememberKey(const Key &key) {
    key_ = key;
    haveKey_ = true;
}

void SecretServiceTokenProtector::forgetKey() {
    sodium_memzero(key_.data(), key_.size());
    haveKey_ = false;
}

SecretServiceTokenProtector::KeyLookup SecretServiceTokenProtector::lookupKey(Key &key) {
    GError *error = nullptr;
    gchar *text = secret_password_lookup_nonpageable_sync(keySchema(), nullptr, &error,
                                                          applicationAttribute, applicationValue,
                                                          purposeAttribute, purposeValue, nullptr);
    if (error) {
        g_error_free(error);
        if (text)
            secret_password_free(text);
        return KeyLookup::Unavailable;
    }
    if (!text)
        return KeyLookup::Missing;
    std::size_t length = 0;
    const int decoded = sodium_base642bin(key.data(), key.size(), text, std::strlen(text), nullptr,
                                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    secret_password_free(text);
    // A damaged item is as good as none: a new key replaces it.
    if (decoded != 0 || length != key.size()) {
        sodium_memzero(key.data(), key.size());
        return KeyLookup::Missing;
    }
    return KeyLookup::Found;
}

bool SecretServiceTokenProtector::storeNewKey() {
    Key key;
    crypto_secretbox_keygen(key.data());
    char text[keyTextBytes];
    sodium_bin2base64(text, sizeof text, key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
    sodium_memzero(key.data(), key.size());

    GError *error = nullptr;
    const gboolean stored = secret_password_store_sync(
        keySchema(), SECRET_COLLECTION_DEFAULT, keyLabel, text, nullptr, &error,
        applicationAttribute, applicationValue, purposeAttribute, purposeValue, nullptr);
    sodium_memzero(text, sizeof text);
    if (error)
        g_error_free(error);
    return stored && !error;
}

services::TokenProtector::Result SecretServiceTokenProtector::protect(const QByteArray &plain) {
    if (!sodiumReady_)
        return {Status::Unavailable, {}};

    // Always ask the keyring: sealing with a key that has since been removed from it would
    // leave a token that no later run can read.
    if (!reachKeyring())
        return {Status::Unavailable, {}};
    Key key;
    KeyLookup lookup = lookupKey(key);
    if (lookup == KeyLookup::Missing) {
        if (!storeNewKey())
            return {Status::Unavailable, {}};
        // Read back what the keyring kept, in case another instance stored its key at once.
        lookup = lookupKey(key);
    }
    if (lookup != KeyLookup::Found)
        return {Status::Unavailable, {}};
    rememberKey(key);
    sodium_memzero(key.data(), key.size());

    QByteArray sealed(static_cast<qsizetype>(sealedOverhead) + plain.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    out[0] = sealedVersion;
    unsigned char *nonce = out + 1;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key_.data());
    return {Status::Done, sealed};
}

services::TokenProtector::Result SecretServiceTokenProtector::unprotect(const QByteArray &sealed) {
    if (static_cast<std::size_t>(sealed.size()) < sealedOverhead ||
        static_cast<unsigned char>(sealed[0]) != sealedVersion)
        return {Status::Rejected, {}};
    if (!sodiumReady_)
        return {Status::Unavailable, {}};

    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    const unsigned char *nonce = in + 1;
    const unsigned char *box = nonce + crypto_secretbox_NONCEBYTES;
    const auto boxLength =
        static_cast<unsigned long long>(sealed.size()) - 1 - crypto_secretbox_NONCEBYTES;
    QByteArray plain(sealed.size() - static_cast<qsizetype>(sealedOverhead), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plain.data());

    if (haveKey_ && crypto_secretbox_open_easy(out, box, boxLength, nonce, key_.data()) == 0)
        return {Status::Done, plain};

    // No key yet, or the keyring's key changed since it was read (another instance made a
    // new one): ask the keyring once.
    if (!reachKeyring())
        return {Status::Unavailable, {}};
    Key key;
    const KeyLookup lookup = lookupKey(key);
    if (lookup == KeyLookup::Unavailable)
        return {Status::Unavailable, {}};
    if (lookup == KeyLookup::Missing) {
        forgetKey();
        return {Status::Rejected, {}};
    }
    const bool changed = !haveKey_ || sodium_memcmp(key.data(), key_.data(), key.size()) != 0;
    rememberKey(key);
    sodium_memzero(key.data(), key.size());
    if (changed && crypto_secretbox_open_easy(out, box, boxLength, nonce, key_.data()) == 0)
        return {Status::Done, plain};
    return {Status::Rejected, {}};
}

} // namespace velka::platform

namespace velka::services {

std::unique_ptr<TokenProtector> makePlatformTokenProtector() {
    return std::make_unique<platform::SecretServiceTokenProtector>();
}

} // namespace velka::services
