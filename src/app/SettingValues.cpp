// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SettingValues.h"

#include "app/GlobalVar.h"
#include "platform/StringUtil.h"

// Turns the text mirrors behind gv() into typed values: each reader in the namespace fetches one
// mirror and passes it through switchIsOn or rowOf, which both rest on integerValue. Nothing is
// cached, so a changed mirror shows at the next call.
bool switchIsOn(const QString& text) { return integerValue(text) == 1; }
// Makes no range check: "99" comes back as 99 even for a list of three rows, so a caller that
// indexes a list with the result has to check the bounds itself.
long long rowOf(const QString& text) { return integerValue(text); }

namespace setting {
bool showsTooltips() { return switchIsOn(gv().strSettings_General_ShowTooltip_Current()); }
bool autoConnectsWifi() { return switchIsOn(gv().strSettings_General_WifiAutoConnection_Current()); }
bool mergesPipIntoSnapshots() { return switchIsOn(gv().strSettings_PIP_CaptureWithMerge_Current()); }
long long pipMergePosition() { return rowOf(gv().strSettings_PIP_MergePosition_Current()); }
long long snapshotFormat() { return rowOf(gv().strSettings_Snapshot_OutputFormat_Current()); }
long long snapshotQuality() { return rowOf(gv().strSettings_Snapshot_Quality_Current()); }
bool annotatesSnapshots() { return switchIsOn(gv().strSettings_Snapshot_Annotations_Current()); }
long long snapshotNamedBy() { return rowOf(gv().strSettings_Snapshot_FileNameSettings_NamedBy_Current()); }
long long recordingContainer() { return rowOf(gv().strSettings_Recording_OutputFormat_Current()); }
long long recordingQuality() { return rowOf(gv().strSettings_Recording_VideoQuality_Current()); }
bool recordsMicrophone() { return switchIsOn(gv().strSettings_Recording_EnableMicrophone_Current()); }
long long recordingNamedBy() { return rowOf(gv().strSettings_Recording_FileNameSettings_NamedBy_Current()); }
long long stopMotionContainer() { return rowOf(gv().strSettings_StopMotion_OutputFormat_Current()); }
long long stopMotionQuality() { return rowOf(gv().strSettings_StopMotion_VideoQuality_Current()); }
long long stopMotionNamedBy() { return rowOf(gv().strSettings_StopMotion_FileNameSettings_NamedBy_Current()); }
bool exportsLog() { return switchIsOn(gv().strSettings_ExportLog_Current()); }
// getSettingsPlist_ToGlobalVar calls this right after it sets the mirror, to derive the connection
// type; called before that, it would read the mirror's earlier text.
long long startConnectionType() { return rowOf(gv().strApp_StartConnectionType_Current()); }
long long stopMotionFpsRow() { return rowOf(gv().strApp_StopMotion_FPS_Index()); }
}  // namespace setting
