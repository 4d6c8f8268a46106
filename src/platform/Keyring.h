// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Remembered camera passwords in the desktop keyring (Secret Service through
// libsecret), one secret per camera name and user name. Where no keyring
// answers, nothing is remembered and one log line says so. Tests install the
// in-memory fake.

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

class KeyringBackend {
public:
    enum class Result { Ok, NotFound, Unavailable };
    virtual ~KeyringBackend() = default;
    virtual Result store(const QString& device, const QString& user, const QString& password) = 0;
    virtual Result lookup(const QString& device, const QString& user, QString* password) = 0;
    virtual Result remove(const QString& device, const QString& user) = 0;
    // Ends the calls still waiting (a quit): they answer Unavailable.
    virtual void cancelPending() {}
};

// In-memory keyring for tests; "unavailable" makes it answer like a missing keyring.
class FakeKeyring : public KeyringBackend {
public:
    Result store(const QString& device, const QString& user, const QString& password) override;
    Result lookup(const QString& device, const QString& user, QString* password) override;
    Result remove(const QString& device, const QString& user) override;
    void setUnavailable(bool unavailable);
    size_t size() const;

private:
    mutable std::mutex mutex_;
    bool unavailable_ = false;
    std::map<std::pair<QString, QString>, QString> secrets_;
};

// The calls below, made on the main thread, ask the backend on a thread of
// their own and keep the main thread's events going until it answers: the
// Secret Service may first ask the user (a locked keyring, the password of a
// new one), and the windows stay live meanwhile. A quit ends the wait; the
// call is then cancelled and answers Unavailable, as does a prompt the user
// cancelled.
namespace Keyring {
using Result = KeyringBackend::Result;
// The Secret Service unless a test installed another backend (nullptr restores it).
void setBackend(std::shared_ptr<KeyringBackend> backend);
std::shared_ptr<KeyringBackend> backend();

// Stores the password of a camera login. A missing keyring logs
// "< Keyring not available, the password of %s is not remembered >".
Result storeCameraPassword(const QString& device, const QString& user, const QString& password);
// The remembered password (Ok), none (NotFound), or no keyring (Unavailable, logged likewise).
Result lookupCameraPassword(const QString& device, const QString& user, QString* password);
Result removeCameraPassword(const QString& device, const QString& user);
}  // namespace Keyring
