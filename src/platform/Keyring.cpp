// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Keyring.h"

#include "platform/Dispatch.h"
#include "platform/SysLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <dlfcn.h>

#include <functional>
#include <set>

// glib names a struct field "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

// The schema is a function static, so the pointer handed to libsecret stays valid for the whole
// process. Its attribute names must match the "device" and "user" pairs that store, lookup and
// remove pass; the entry with a null name ends the list.
const SecretSchema* cameraSchema() {
    static const SecretSchema schema = {
        "org.overhead.CameraLogin",
        SECRET_SCHEMA_NONE,
        {{"device", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// GIO's cancellable, found at the first call: GIO comes with libsecret, which
// the program opens only at its first call (DeferredLibraries.h).
struct GioCancellables {
    GCancellable* (*make)() = nullptr;
    void (*cancel)(GCancellable*) = nullptr;
};
// The static is filled once, even when several threads call at the same time, and the outcome is
// kept: a library or symbol not found leaves its pointer null for the rest of the process, and
// requests then run without a cancellable.
const GioCancellables& gio() {
    static const GioCancellables f = [] {
        GioCancellables g;
        if (void* lib = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_GLOBAL)) {
            g.make = reinterpret_cast<GCancellable* (*)()>(dlsym(lib, "g_cancellable_new"));
            g.cancel = reinterpret_cast<void (*)(GCancellable*)>(dlsym(lib, "g_cancellable_cancel"));
        }
        return g;
    }();
    return f;
}

// Each call's cancellable, so a quit can end the calls that still wait.
class PendingCalls {
public:
    // Gives one request its cancellable, or null when GIO's functions were not found. Each
    // non-null result needs one end(), which drops the reference.
    GCancellable* begin() {
        const auto& g = gio();
        if (!g.make || !g.cancel) return nullptr;
        GCancellable* c = g.make();
        std::lock_guard l(mutex_);
        // The flag is read and the set filled under the lock that cancelAll takes, so a request
        // starting around a quit either finds the flag set or is already in the set.
        if (cancelled_) g.cancel(c);
        calls_.insert(c);
        return c;
    }
    // Leaves the set under the lock before the reference is dropped, so cancelAll cannot reach a
    // freed object.
    void end(GCancellable* c) {
        if (!c) return;
        {
            std::lock_guard l(mutex_);
            calls_.erase(c);
        }
        g_object_unref(c);
    }
    // Later calls too are cancelled at once: the program is ending.
    void cancelAll() {
        std::lock_guard l(mutex_);
        cancelled_ = true;
        if (gio().cancel)
            for (GCancellable* c : calls_) gio().cancel(c);
    }

private:
    std::mutex mutex_;
    std::set<GCancellable*> calls_;
    bool cancelled_ = false;
};

// Ties begin() and end() to a scope, so the early returns in lookup and remove release the
// cancellable too.
struct Cancellable {
    PendingCalls& calls;
    GCancellable* c;
    explicit Cancellable(PendingCalls& p) : calls(p), c(p.begin()) {}
    ~Cancellable() { calls.end(c); }
};

class SecretServiceKeyring : public KeyringBackend {
public:
    void cancelPending() override { pending_.cancelAll(); }
    Result store(const QString& device, const QString& user, const QString& password) override {
        GError* error = nullptr;
        const QByteArray d = device.toUtf8(), u = user.toUtf8(), p = password.toUtf8();
        const QByteArray label = "Overhead camera login " + d;
        Cancellable cancel(pending_);
        // The attributes are name and value pairs ended by a null. Storing again with the same
        // device and user updates the existing secret.
        gboolean ok = secret_password_store_sync(cameraSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), p.constData(),
                                                 cancel.c, &error, "device", d.constData(), "user", u.constData(), nullptr);
        if (error) g_error_free(error);
        return ok ? Result::Ok : Result::Unavailable;
    }
    Result lookup(const QString& device, const QString& user, QString* password) override {
        GError* error = nullptr;
        const QByteArray d = device.toUtf8(), u = user.toUtf8();
        Cancellable cancel(pending_);
        gchar* secret = secret_password_lookup_sync(cameraSchema(), cancel.c, &error, "device", d.constData(), "user",
                                                    u.constData(), nullptr);
        // The error is tested first because a null secret alone is ambiguous: with an error (a
        // cancelled call included) the keyring gave no answer, without one nothing is stored.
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
        Cancellable cancel(pending_);
        // False without an error means that nothing matched, hence NotFound rather than
        // Unavailable.
        gboolean removed = secret_password_clear_sync(cameraSchema(), cancel.c, &error, "device", d.constData(), "user",
                                                      u.constData(), nullptr);
        if (error) {
            g_error_free(error);
            return Result::Unavailable;
        }
        return removed ? Result::Ok : Result::NotFound;
    }

private:
    PendingCalls pending_;
};

std::mutex g_mutex;
// Guarded by g_mutex. Null until backend() is first called, and again after setBackend(nullptr).
std::shared_ptr<KeyringBackend> g_backend;

// Runs `call` with the backend on a thread of its own when on the main
// thread, serving the main thread's events until it answers or a quit comes.
KeyringBackend::Result askOffMainThread(const std::function<KeyringBackend::Result(KeyringBackend&)>& call) {
    // Holding a shared pointer here and in the worker keeps this backend alive if setBackend
    // replaces it during the request.
    auto b = Keyring::backend();
    // Off the main thread, or without an application object, the caller simply blocks in the call.
    if (!QCoreApplication::instance() || !isMainThread()) return call(*b);
    struct Answer {
        std::mutex mutex;
        bool done = false;
        KeyringBackend::Result result = KeyringBackend::Result::Unavailable;
    };
    // Shared with the worker, which can outlive this function when a quit ends the wait. For the
    // same reason the worker copies `call`, so whatever `call` captures must not refer to the
    // caller's stack.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    // Becomes null once the loop is destroyed, so a quit delivered late does nothing. It is tested
    // on the main thread, where the loop also lives and dies.
    QPointer<QEventLoop> waiting(&loop);
    startNamedThread("KeyringRequest", [answer, call, b, waiting] {
        const KeyringBackend::Result r = call(*b);
        {
            std::lock_guard l(answer->mutex);
            answer->done = true;
            answer->result = r;
        }
        // Posted after the answer is recorded, so a loop ended by it finds done set. If the answer
        // comes between the check below and exec(), the queued event still ends the loop.
        QMetaObject::invokeMethod(
            qApp, [waiting] { if (waiting) waiting->quit(); }, Qt::QueuedConnection);
    });
    // A quit of the application ends this loop too; a shut-down is looked for.
    QTimer shutDown;
    QObject::connect(&shutDown, &QTimer::timeout, &loop, [&loop] {
        if (isShuttingDown()) loop.quit();
    });
    shutDown.start(100);
    auto finished = [&] {
        std::lock_guard l(answer->mutex);
        return answer->done;
    };
    // Other handlers run inside this loop, so the caller's state may change and a second request
    // may even nest here before the first returns.
    if (!finished()) loop.exec();
    // Asked again because the loop also ends on a quit; an answer that arrived by then still
    // counts.
    if (finished()) return answer->result;
    SysLog("< Keyring request ended by the quit >");
    // Wakes the worker's blocked call. Its late result goes into the shared answer, which nobody
    // reads any more.
    b->cancelPending();
    return KeyringBackend::Result::Unavailable;
}

void logUnavailable(const QString& device) {
    SysLogf("< Keyring not available, the password of %s is not remembered >", device.toUtf8().constData());
}

}  // namespace

KeyringBackend::Result FakeKeyring::store(const QString& device, const QString& user, const QString& password) {
    std::lock_guard l(mutex_);
    if (unavailable_) return Result::Unavailable;
    // The pair of device and user is the key, so storing again overwrites the earlier password.
    secrets_[{device, user}] = password;
    return Result::Ok;
}

// Writes *password only when the result is Ok; a null pointer just asks whether an entry exists.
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

// Counts the stored entries even while the fake is set unavailable, since that flag does not clear
// them.
size_t FakeKeyring::size() const {
    std::lock_guard l(mutex_);
    return secrets_.size();
}

namespace Keyring {

void setBackend(std::shared_ptr<KeyringBackend> b) {
    std::lock_guard l(g_mutex);
    g_backend = std::move(b);
}

// Built on first use and under the lock, so concurrent callers get the same instance and
// cancelPending reaches the requests of them all.
std::shared_ptr<KeyringBackend> backend() {
    std::lock_guard l(g_mutex);
    if (!g_backend) g_backend = std::make_shared<SecretServiceKeyring>();
    return g_backend;
}

Result storeCameraPassword(const QString& device, const QString& user, const QString& password) {
    Result r = askOffMainThread([=](KeyringBackend& b) { return b.store(device, user, password); });
    if (r == Result::Unavailable) logUnavailable(device);
    return r;
}

Result lookupCameraPassword(const QString& device, const QString& user, QString* password) {
    // The worker writes into this shared string, not through the caller's pointer, which may be
    // gone if a quit ends the wait first. The caller's string changes only on Ok.
    auto found = std::make_shared<QString>();
    Result r = askOffMainThread([=](KeyringBackend& b) { return b.lookup(device, user, found.get()); });
    if (r == Result::Ok && password) *password = *found;
    if (r == Result::Unavailable) logUnavailable(device);
    return r;
}

Result removeCameraPassword(const QString& device, const QString& user) {
    return askOffMainThread([=](KeyringBackend& b) { return b.remove(device, user); });
}

}  // namespace Keyring
