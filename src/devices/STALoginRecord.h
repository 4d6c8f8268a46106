// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Remembered station-mode logins. The settings store keeps, under
// "App" / "STALogin", a "Count" and records "0".."Count-1", each with the
// camera name ("Device") and the user name ("Name"); the password lives in
// the desktop keyring (platform/Keyring.h), never in the store.

#include <QString>
#include <memory>

class MyWiFiDevice2;
class SettingsStore;

namespace STALoginRecord {

struct Found {
    bool found = false;
    int index = -1;       // position of the record, -1 when none
    int countRead = 0;    // the "Count" read (0 when missing or below 1)
    QString device;
    QString name;
    bool hasPassword = false;  // the keyring answered with a password
    QString password;
};

// "Count" as an integer (0 when missing).
int count(const SettingsStore* store);
// The first record whose "Device" equals the camera name exactly, with its remembered password.
Found find(const SettingsStore* store, const QString& device);

// Remembers a login that matched: updates the found record in place, or adds
// one at index countRead and sets "Count" to countRead + 1; the store is
// written at once. The password goes to the keyring, never into the store;
// without a keyring it is not remembered (`passwordKept` false). False when
// the store could not be changed.
bool remember(SettingsStore* store, const Found& found, const QString& device, const QString& user,
              const QString& password, bool* passwordKept = nullptr);

QString defaultUserName();  // "admin"
// The default station-mode password: the setting "App" / "STALogin_DefaultPassword".
QString defaultPassword(const SettingsStore* store);

// The automatic login of a camera: the remembered login of its name, else the default account.
struct AutoLogin {
    enum class Source {
        NoRecords,         // "Count" missing or below 1: the default account
        FoundRecord,       // a record of this camera, with its remembered password
        FoundNoPassword,   // a record of this camera whose password the keyring does not hold: as no
                           // record (the default account), and a login sheet rather than an error
        NotFound,          // records, none of this camera (or no camera): the default account
    };
    Source source = Source::NoRecords;
    QString user;
    QString password;  // never log it
    bool accepted = false;
};
AutoLogin autoLogin(const SettingsStore* store, const std::shared_ptr<MyWiFiDevice2>& camera);

// A typed or remembered login against the account the camera announced (exact comparisons).
bool matches(const std::shared_ptr<MyWiFiDevice2>& camera, const QString& user, const QString& password);

}  // namespace STALoginRecord
