// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Keyring.h"

#include "platform/SysLog.h"

// glib names a struct field "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

const SecretSchema* cameraSchema() {
    static const SecretSchema schema = {
        "org.overhead.CameraLogin",
        SECRET_SCHEMA_NONE,
        {{"device", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

class SecretServiceKeyring : public KeyringBackend {
public:
    Result store(const QString& device, const QString& user, const QString& password) override {
        GError* error = nullptr;
        const QByteArray d = device.toUtf8(), u = user.toUtf8(), p = password.toUtf8();
        const QByteArray label = "Overhead camera login " + d;
        gboolean ok = secret_password_store_sync(cameraSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), p.constData(),
                                                 nullptr, &error, "device", d.constData(), "user", u.constData(), nullptr);
        if (error) g_error_free(error);
        return ok ? Result::Ok : Result::Unavailable;
    }
    Result lookup(const QString& device, const QString& user, QString* password) override {
        GError* error = nullptr;
        const QByteArray d = device.toUtf8(), u = user.toUtf8();
        gchar* secret = secret_password_lookup_sync(cameraSchema(), nullptr, &error, "device", d.constData(), "user",
                                                    u.constData(), nullptr);
        if (error) {
            g_error_free(error);
            return Result::Unavailable;
        }
        if (!secret) return Result::NotFound;
        if (password) *password = QString::fromUtf8(secret);
        secret_password_free(secret);
        return Result::Ok;
    }
    Result remove(const QString& device, const QString& user) override {
        GError* error = nullptr;
        const QByteArray d = device.toUtf8(), u = user.toUtf8();
        gboolean removed = secret_password_clear_sync(cameraSchema(), nullptr, &error, "device", d.constData(), "user",
                                                      u.constData(), nullptr);
        if (error) {
            g_error_free(error);
            return Result::Unavailable;
        }
        return removed ? Result::Ok : Result::NotFound;
    }
};

std::mutex g_mutex;
std::shared_ptr<KeyringBackend> g_backend;

void logUnavailable(const QString& device) {
    SysLogf("< Keyring not available, the password of %s is not remembered >", device.toUtf8().constData());
}

}  // namespace

KeyringBackend::Result FakeKeyring::store(const QString& device, const QString& user, const QString& password) {
    std::lock_guard l(mutex_);
    if (unavailable_) return Result::Unavailable;
    secrets_[{device, user}] = password;
    return Result::Ok;
}

KeyringBackend::Result FakeKeyring::lookup(const QString& device, const QString& user, QString* password) {
    std::lock_guard l(mutex_);
    if (unavailable_) return Result::Unavailable;
    auto it = secrets_.find({device, user});
    if (it == secrets_.end()) return Result::NotFound;
    if (password) *password = it->second;
    return Result::Ok;
}

KeyringBackend::Result FakeKeyring::remove(const QString& device, const QString& user) {
    std::lock_guard l(mutex_);
    if (unavailable_) return Result::Unavailable;
    return secrets_.erase({device, user}) ? Result::Ok : Result::NotFound;
}

void FakeKeyring::setUnavailable(bool unavailable) {
    std::lock_guard l(mutex_);
    unavailable_ = unavailable;
}

size_t FakeKeyring::size() const {
    std::lock_guard l(mutex_);
    return secrets_.size();
}

namespace Keyring {

void setBackend(std::shared_ptr<KeyringBackend> b) {
    std::lock_guard l(g_mutex);
    g_backend = std::move(b);
}

std::shared_ptr<KeyringBackend> backend() {
    std::lock_guard l(g_mutex);
    if (!g_backend) g_backend = std::make_shared<SecretServiceKeyring>();
    return g_backend;
}

Result storeCameraPassword(const QString& device, const QString& user, const QString& password) {
    Result r = backend()->store(device, user, password);
    if (r == Result::Unavailable) logUnavailable(device);
    return r;
}

Result lookupCameraPassword(const QString& device, const QString& user, QString* password) {
    Result r = backend()->lookup(device, user, password);
    if (r == Result::Unavailable) logUnavailable(device);
    return r;
}

Result removeCameraPassword(const QString& device, const QString& user) { return backend()->remove(device, user); }

}  // namespace Keyring
