// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/STALoginRecord.h"

#include "app/SettingsStore.h"
#include "devices/MyWiFiDevice2.h"
#include "platform/Keyring.h"
#include "platform/StringUtil.h"

#include <QVariantMap>

namespace STALoginRecord {

namespace {
const QStringList kRecordsPath = {"App", "STALogin"};

// A value stored as anything but a string, a number for instance, reads as null, just as a missing
// one does.
QString text(const QVariant& v) { return v.typeId() == QMetaType::QString ? v.toString() : QString(); }
}  // namespace

int count(const SettingsStore* store) {
    if (!store) return 0;
    const long long n = integerValue(text(store->value(kRecordsPath + QStringList{"Count"})));
    // The upper limit of 1048576 keeps the narrowing to int from overflowing and bounds the loop
    // in find().
    return n < 1 ? 0 : int(std::min<long long>(n, 1 << 20));
}

Found find(const SettingsStore* store, const QString& device) {
    Found f;
    f.countRead = count(store);
    if (!store || f.countRead < 1) return f;
    const QVariantMap records = store->value(kRecordsPath).toMap();
    for (int i = 0; i < f.countRead; ++i) {
        const QVariant rec = records.value(QString::number(i));
        // Gaps in the numbering are passed over, so a damaged record does not hide the ones after
        // it.
        if (rec.typeId() != QMetaType::QVariantMap) continue;
        // QString compares null and empty as equal, so without the contains() test a missing entry
        // would match a camera with an empty name.
        const QVariantMap m = rec.toMap();
        // A record without "Device" never matches.
        if (!m.contains("Device") || text(m.value("Device")) != device) continue;
        f.found = true;
        f.index = i;
        f.device = text(m.value("Device"));
        f.name = text(m.value("Name"));
        QString pw;
        // A record without a user name is still found, but the keyring is not asked, as the
        // password is filed under camera and user name.
        if (!f.name.isNull() && Keyring::lookupCameraPassword(f.device, f.name, &pw) == Keyring::Result::Ok) {
            f.hasPassword = true;
            f.password = pw;
        }
        break;
    }
    return f;
}

bool remember(SettingsStore* store, const Found& found, const QString& device, const QString& user,
              const QString& password, bool* passwordKept) {
    if (!store) return false;
    QVariantMap records = store->value(kRecordsPath).toMap();
    QVariantMap rec;
    rec.insert("Device", device);
    rec.insert("Name", user);
    // With two records and no match, the new one becomes "2" and "Count" becomes "3"; a match at 1
    // rewrites "1" and leaves "Count" alone.
    const int index = found.found ? found.index : found.countRead;
    records.insert(QString::number(index), rec);
    // Written as text because count() reads a number-typed value as missing.
    if (!found.found) records.insert("Count", QString::number(found.countRead + 1));
    // An older password under another user name of this camera is dropped with the record's change.
    if (found.found && !found.name.isNull() && found.name != user) Keyring::removeCameraPassword(found.device, found.name);
    // A keyring failure shows only in passwordKept; the return value reports the store alone.
    const bool kept = Keyring::storeCameraPassword(device, user, password) == Keyring::Result::Ok;
    if (passwordKept) *passwordKept = kept;
    return store->setValue(kRecordsPath, records);
}

QString defaultUserName() { return QStringLiteral("admin"); }

QString defaultPassword(const SettingsStore* store) {
    return store ? store->string({"App", "STALogin_DefaultPassword"}) : QString();
}

bool matches(const std::shared_ptr<MyWiFiDevice2>& camera, const QString& user, const QString& password) {
    // The null tests come first because a tag missing from the reply would otherwise equal an
    // empty typed field.
    if (!camera || camera->str_acctnam.isNull() || camera->str_acctpwd.isNull()) return false;
    return user == camera->str_acctnam && password == camera->str_acctpwd;
}

AutoLogin autoLogin(const SettingsStore* store, const std::shared_ptr<MyWiFiDevice2>& camera) {
    AutoLogin a;
    // The default account is filled in first, and only a record with its password replaces it
    // below.
    a.user = defaultUserName();
    a.password = defaultPassword(store);
    if (count(store) < 1) {
        a.source = AutoLogin::Source::NoRecords;
    } else {
        const Found f = camera ? find(store, camera->str_devname) : Found{};
        if (!f.found) {
            a.source = AutoLogin::Source::NotFound;
        } else if (!f.hasPassword) {
            a.source = AutoLogin::Source::FoundNoPassword;
        } else {
            a.source = AutoLogin::Source::FoundRecord;
            a.user = f.name;
            a.password = f.password;
        }
    }
    // Without a configured default password the default account matches nothing.
    const bool usable = !(a.source != AutoLogin::Source::FoundRecord && a.password.isEmpty());
    // An empty remembered password can still be accepted, if the camera announced an empty one; an
    // empty default cannot.
    a.accepted = usable && matches(camera, a.user, a.password);
    return a;
}

}  // namespace STALoginRecord
