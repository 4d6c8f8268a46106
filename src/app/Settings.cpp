#include "app/Settings.h"

#include <QFile>
#include <QFileInfo>

#include "app/GlobalVar.h"
#include "app/SettingLeaves.h"
#include "app/SettingsStore.h"
#include "platform/Plist.h"
#include "platform/StringUtil.h"

namespace {

long long versionOf(const QVariant& root) {
    if (root.typeId() != QMetaType::QVariantMap) return 0;
    QVariant v = root.toMap().value("Version");
    if (v.typeId() == QMetaType::QString) return integerValue(v.toString());
    if (v.canConvert<qlonglong>()) return v.toLongLong();
    return 0;
}

bool copyFactory(const QString& from, const QString& to) {
    if (!QFile::copy(from, to)) return false;
    // The copy will hold remembered logins: owner only.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

}  // namespace

QString factorySettingsPath() { return ":/Settings.plist"; }

void setupSettingsPlist() {
    auto& g = gv();
    const QString factory = factorySettingsPath();
    g.setPlistSettingsPath_BuildIn(factory);
    QVariant factoryRoot;
    readPlistFile(factory, &factoryRoot);
    const long long factoryVersion = versionOf(factoryRoot);

    const QString user = g.stringOfPath_SharedPublic() + "/Settings.plist";
    if (QFileInfo::exists(user)) {
        QVariant userRoot;
        long long userVersion = readPlistFile(user, &userRoot) ? versionOf(userRoot) : 0;
        if (userVersion < factoryVersion) {
            QFile::remove(user);
            copyFactory(factory, user);
        }
    } else {
        copyFactory(factory, user);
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
    g.setNConnectionType(static_cast<int32_t>(integerValue(g.strApp_StartConnectionType_Current())));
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
