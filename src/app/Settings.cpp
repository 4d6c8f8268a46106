#include "app/Settings.h"

#include <QFile>
#include <QFileInfo>

#include "app/GlobalVar.h"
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

using Setter = void (GlobalVar::*)(QString);
using ListSetter = void (GlobalVar::*)(QStringList);

struct MirrorRow {
    QStringList path;
    Setter current;
    Setter def;
    ListSetter contents;
};

const std::vector<MirrorRow>& mirrorTable() {
    using G = GlobalVar;
    static const std::vector<MirrorRow> rows = {
        {{"Settings", "General", "ShowTooltip"}, &G::setStrSettings_General_ShowTooltip_Current, &G::setStrSettings_General_ShowTooltip_Default, nullptr},
        {{"Settings", "General", "EnablePTZView"}, &G::setStrSettings_General_EnablePTZView_Current, &G::setStrSettings_General_EnablePTZView_Default, nullptr},
        {{"Settings", "General", "WifiAutoConnection"}, &G::setStrSettings_General_WifiAutoConnection_Current, &G::setStrSettings_General_WifiAutoConnection_Default, nullptr},
        {{"Settings", "PIP", "CaptureWithMerge"}, &G::setStrSettings_PIP_CaptureWithMerge_Current, &G::setStrSettings_PIP_CaptureWithMerge_Default, nullptr},
        {{"Settings", "PIP", "MergePosition"}, &G::setStrSettings_PIP_MergePosition_Current, &G::setStrSettings_PIP_MergePosition_Default, nullptr},
        {{"Settings", "Snapshot", "OutputFormat"}, &G::setStrSettings_Snapshot_OutputFormat_Current, &G::setStrSettings_Snapshot_OutputFormat_Default, &G::setArraySettings_Snapshot_OutputFormat_Contents},
        {{"Settings", "Snapshot", "Quality"}, &G::setStrSettings_Snapshot_Quality_Current, &G::setStrSettings_Snapshot_Quality_Default, &G::setArraySettings_Snapshot_Quality_Contents},
        {{"Settings", "Snapshot", "Annotations"}, &G::setStrSettings_Snapshot_Annotations_Current, &G::setStrSettings_Snapshot_Annotations_Default, nullptr},
        {{"Settings", "Snapshot", "FileNameSettings", "Prefix"}, &G::setStrSettings_Snapshot_FileNameSettings_Prefix_Current, &G::setStrSettings_Snapshot_FileNameSettings_Prefix_Default, nullptr},
        {{"Settings", "Snapshot", "FileNameSettings", "NamedBy"}, &G::setStrSettings_Snapshot_FileNameSettings_NamedBy_Current, &G::setStrSettings_Snapshot_FileNameSettings_NamedBy_Default, &G::setArraySettings_Snapshot_FileNameSettings_NamedBy_Contents},
        {{"Settings", "Recording", "OutputFormat"}, &G::setStrSettings_Recording_OutputFormat_Current, &G::setStrSettings_Recording_OutputFormat_Default, &G::setArraySettings_Recording_OutputFormat_Contents},
        {{"Settings", "Recording", "VideoQuality"}, &G::setStrSettings_Recording_VideoQuality_Current, &G::setStrSettings_Recording_VideoQuality_Default, &G::setArraySettings_Recording_VideoQuality_Contents},
        {{"Settings", "Recording", "EnableMic"}, &G::setStrSettings_Recording_EnableMicrophone_Current, &G::setStrSettings_Recording_EnableMicrophone_Default, nullptr},
        {{"Settings", "Recording", "FileNameSettings", "Prefix"}, &G::setStrSettings_Recording_FileNameSettings_Prefix_Current, &G::setStrSettings_Recording_FileNameSettings_Prefix_Default, nullptr},
        {{"Settings", "Recording", "FileNameSettings", "NamedBy"}, &G::setStrSettings_Recording_FileNameSettings_NamedBy_Current, &G::setStrSettings_Recording_FileNameSettings_NamedBy_Default, &G::setArraySettings_Recording_FileNameSettings_NamedBy_Contents},
        {{"Settings", "StopMotion", "OutputFormat"}, &G::setStrSettings_StopMotion_OutputFormat_Current, &G::setStrSettings_StopMotion_OutputFormat_Default, &G::setArraySettings_StopMotion_OutputFormat_Contents},
        {{"Settings", "StopMotion", "VideoQuality"}, &G::setStrSettings_StopMotion_VideoQuality_Current, &G::setStrSettings_StopMotion_VideoQuality_Default, &G::setArraySettings_StopMotion_VideoQuality_Contents},
        {{"Settings", "StopMotion", "FileNameSettings", "Prefix"}, &G::setStrSettings_StopMotion_FileNameSettings_Prefix_Current, &G::setStrSettings_StopMotion_FileNameSettings_Prefix_Default, nullptr},
        {{"Settings", "StopMotion", "FileNameSettings", "NamedBy"}, &G::setStrSettings_StopMotion_FileNameSettings_NamedBy_Current, &G::setStrSettings_StopMotion_FileNameSettings_NamedBy_Default, &G::setArraySettings_StopMotion_FileNameSettings_NamedBy_Contents},
        {{"Settings", "ExportLog"}, &G::setStrSettings_ExportLog_Current, &G::setStrSettings_ExportLog_Default, nullptr},
    };
    return rows;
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
    for (const MirrorRow& row : mirrorTable()) {
        (g.*row.current)(str(row.path + QStringList{"Current"}));
        (g.*row.def)(str(row.path + QStringList{"Default"}));
        if (row.contents)
            (g.*row.contents)(store ? store->stringList(row.path + QStringList{"Contents"}) : QStringList());
    }
}

bool storeSettingValue(const QStringList& keyPath, const QString& value) {
    auto store = gv().plistSettingsData();
    return store && store->setString(keyPath, value);
}

QString settingValue(const QStringList& keyPath) {
    auto store = gv().plistSettingsData();
    return store ? store->string(keyPath) : QString();
}
