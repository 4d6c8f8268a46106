// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "app/GlobalVar.h"
#include "app/SettingLeaves.h"
#include "app/SettingValues.h"
#include "app/SettingsStore.h"
#include "platform/Plist.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"

namespace {

long long versionOf(const QVariant& root) {
    if (root.typeId() != QMetaType::QVariantMap) return 0;
    QVariant v = root.toMap().value("Version");
    if (v.typeId() == QMetaType::QString) return integerValue(v.toString());
    if (v.canConvert<qlonglong>()) return v.toLongLong();
    return 0;
}

// A settings file is ours when its root is a dictionary whose "Version", if
// any, is a number or a text. Anything else (a "Version" of another type, a
// root that is a list) is a file we cannot read, and it is kept aside.
bool isSettingsFile(const QVariant& root) {
    if (root.typeId() != QMetaType::QVariantMap) return false;
    const QVariantMap map = root.toMap();
    if (!map.contains("Version")) return true;
    switch (map.value("Version").typeId()) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double: return true;
        default: return false;
    }
}

// A version a settings file can be told by: a whole number from 1 up.
// Anything else ("abc", 0, -1, none) says nothing of what the file holds.
bool hasUsableVersion(const QVariant& root) {
    const QVariant v = root.toMap().value("Version");
    bool ok = false;
    long long n = 0;
    if (v.typeId() == QMetaType::QString) {
        n = v.toString().trimmed().toLongLong(&ok);
    } else if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        ok = d == double((long long)d);
        n = (long long)d;
    } else if (v.isValid() && v.canConvert<qlonglong>()) {
        n = v.toLongLong(&ok);
    }
    return ok && n >= 1;
}

// Where a user copy that is replaced unseen is kept: beside it, named by the time.
QString asidePath(const QString& user) {
    const QString stamp =
        user + ".unreadable-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString aside = stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n) aside = stamp + QStringLiteral("-%1").arg(n);
    return aside;
}

// The factory copy is written beside the user copy and renamed over it, so a
// failed write (a full disk) leaves the old file as it was. The copy will hold
// remembered logins: owner only. An unreadable old copy is kept aside.
bool installFactory(const QString& from, const QString& to, const QString& keepOldAs = QString()) {
    QFile f(from);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    return keepOldAs.isEmpty() ? writeFileAtomic(to, bytes, 0600) : replaceFileKeepingOld(to, bytes, keepOldAs, 0600);
}

QString g_setAside;  // main thread: this start's copy of an unreadable settings file

}  // namespace

QString settingsSetAsideAtSetup() { return g_setAside; }

QString factorySettingsPath() { return ":/Settings.plist"; }

void setupSettingsPlist() {
    auto& g = gv();
    const QString factory = factorySettingsPath();
    g.setPlistSettingsPath_BuildIn(factory);
    QVariant factoryRoot;
    readPlistFile(factory, &factoryRoot);
    const long long factoryVersion = versionOf(factoryRoot);

    const QString user = g.stringOfPath_SharedPublic() + "/Settings.plist";
    g_setAside.clear();
    if (QFileInfo::exists(user)) {
        QVariant userRoot;
        const bool readable = readPlistFile(user, &userRoot) && isSettingsFile(userRoot);
        const long long userVersion = readable ? versionOf(userRoot) : 0;
        if (userVersion < factoryVersion) {
            if (readable && hasUsableVersion(userRoot)) {
                installFactory(factory, user);
            } else {
                // What the user had is not thrown away unseen: an older
                // version is an upgrade, a file without one may be anything.
                const char* why = readable ? "has no usable Version" : "could not be read";
                const QString aside = asidePath(user);
                if (installFactory(factory, user, aside)) {
                    SysLogf("<* Settings.plist %s; kept as %s, factory settings installed *>", why,
                            aside.toUtf8().constData());
                    g_setAside = aside;
                } else {
                    SysLogf("<* Settings.plist %s, and the factory settings could not be installed *>", why);
                }
            }
        }
    } else {
        installFactory(factory, user);
    }

    g.setPlistSettingsPath_SharedPublic(user);
    QVariant root;
    if (readPlistFile(user, &root) && root.typeId() == QMetaType::QVariantMap)
        g.setPlistSettingsData(std::make_shared<SettingsStore>(user, root.toMap()));
    else
        g.setPlistSettingsData(nullptr);
    g.setStrSettings_ExportLog_Current(settingValue({"Settings", "ExportLog", "Current"}));
}

void getSettingsPlist_ToGlobalVar() {
    auto& g = gv();
    auto store = g.plistSettingsData();
    auto str = [&](const QStringList& p) { return store ? store->string(p) : QString(); };
    g.setStrApp_StartConnectionType_Current(str({"App", "StartConnectionType", "Current"}));
    g.setNConnectionType(static_cast<int32_t>(setting::startConnectionType()));
    g.setStrApp_LiveView_Resolution(str({"App", "LiveView", "Resolution"}));
    g.setStrApp_StopMotion_FPS_Index(str({"App", "StopMotion_FPS_Index"}));
    for (const SettingLeaf& leaf : settingLeaves()) {
        (g.*leaf.setCurrent)(str(leaf.currentPath()));
        (g.*leaf.setDefault)(str(leaf.defaultPath()));
        if (leaf.hasContents())
            (g.*leaf.setContents)(store ? store->stringList(leaf.contentsPath()) : QStringList());
    }
}

bool storeSettingValue(const QStringList& keyPath, const QString& value) {
    auto store = gv().plistSettingsData();
    return store && store->setString(keyPath, value);
}

void rememberLiveViewResolution(int width, int height) {
    const QString text = QString("%1 x %2").arg(width).arg(height);
    storeSettingValue({"App", "LiveView", "Resolution"}, text);
    gv().setStrApp_LiveView_Resolution(text);
}

bool storeSettingLeafCurrents(const std::vector<std::pair<const SettingLeaf*, QString>>& values) {
    auto& g = gv();
    std::vector<std::pair<QStringList, QVariant>> changes;
    changes.reserve(values.size());
    for (const auto& [leaf, value] : values) changes.emplace_back(leaf->currentPath(), value);
    auto store = g.plistSettingsData();
    const bool stored = store && store->setValues(changes);
    for (const auto& [leaf, value] : values) (g.*leaf->setCurrent)(value);
    return stored;
}

QString settingValue(const QStringList& keyPath) {
    auto store = gv().plistSettingsData();
    return store ? store->string(keyPath) : QString();
}
