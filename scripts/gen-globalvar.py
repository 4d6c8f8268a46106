#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes src/app/GlobalVarProperties.inc and src/app/SettingLeaves.inc from the
tables below.

Each property entry: (C++ type, name). `{n}` in a name expands to the panes 1
to 4; such a property is also reachable through GlobalVar::paneVars(n) under
the name without the number. Properties of a lock group (the device lists with
the choices made in them) live in one struct under one lock; their entry names
the struct field that holds them.

Run again after editing a table; both .inc files are committed, and a test
checks that they match this script's output. `--out DIR` writes them
elsewhere.
"""
import argparse
import os

I, i32, U, D, F, B = "int64_t", "int32_t", "uint64_t", "double", "float", "bool"
S, SL = "QString", "QStringList"
PT, SZ, RC = "Point", "Size", "Rect"
QOBJ, URL, COLOR, IMG = "QPointer<QObject>", "QUrl", "QColor", "std::shared_ptr<cv::Mat>"
def O(t): return f"std::shared_ptr<{t}>"
def L(t): return f"ListOf<{t}>"

# (type, name, group or None, field or None)
P = []
def add(t, *names):
    for n in names:
        P.append((t, n, None, None))

def grouped(group, t, name, field):
    """A property kept in `group`'s struct at `field`; for a `{n}` name the
    field is relative to that struct's pane[n - 1]."""
    P.append((t, name, group, field))

# The setting leaves under "Settings", in loading order:
# (keys below "Settings", mirror name, has "Contents", settings-dialog working copy)
LEAVES = [
    (("General", "ShowTooltip"), "General_ShowTooltip", False, "strGeneralSetting_ShowTooltip"),
    (("General", "EnablePTZView"), "General_EnablePTZView", False, "strGeneralSetting_EnablePTZView"),
    (("General", "WifiAutoConnection"), "General_WifiAutoConnection", False, "strGeneralSetting_WifiAutoConnection"),
    (("PIP", "CaptureWithMerge"), "PIP_CaptureWithMerge", False, "strPIPSetting_CaptureWithMerge"),
    (("PIP", "MergePosition"), "PIP_MergePosition", False, "strPIPSetting_MergePosition"),
    (("Snapshot", "OutputFormat"), "Snapshot_OutputFormat", True, "strSnapshotSetting_OutputFormat"),
    (("Snapshot", "Quality"), "Snapshot_Quality", True, "strSnapshotSetting_Quality"),
    (("Snapshot", "Annotations"), "Snapshot_Annotations", False, "strSnapshotSetting_Annotations"),
    (("Snapshot", "FileNameSettings", "Prefix"), "Snapshot_FileNameSettings_Prefix", False, "strSnapshotSetting_Prefix"),
    (("Snapshot", "FileNameSettings", "NamedBy"), "Snapshot_FileNameSettings_NamedBy", True, "strSnapshotSetting_NamedBy"),
    (("Recording", "OutputFormat"), "Recording_OutputFormat", True, "strRecordingSetting_OutputFormat"),
    (("Recording", "VideoQuality"), "Recording_VideoQuality", True, "strRecordingSetting_VideoQuality"),
    # the file's key is the short one; its mirrors carry the long name
    (("Recording", "EnableMic"), "Recording_EnableMicrophone", False, "strRecordingSetting_EnableMicrophone"),
    (("Recording", "FileNameSettings", "Prefix"), "Recording_FileNameSettings_Prefix", False, "strRecordingSetting_Prefix"),
    (("Recording", "FileNameSettings", "NamedBy"), "Recording_FileNameSettings_NamedBy", True, "strRecordingSetting_NamedBy"),
    (("StopMotion", "OutputFormat"), "StopMotion_OutputFormat", True, "strStopMotionSetting_OutputFormat"),
    (("StopMotion", "VideoQuality"), "StopMotion_VideoQuality", True, "strStopMotionSetting_VideoQuality"),
    (("StopMotion", "FileNameSettings", "Prefix"), "StopMotion_FileNameSettings_Prefix", False, "strStopMotionSetting_Prefix"),
    (("StopMotion", "FileNameSettings", "NamedBy"), "StopMotion_FileNameSettings_NamedBy", True, "strStopMotionSetting_NamedBy"),
    (("ExportLog",), "ExportLog", False, "strExportLogEnable"),
]

# 1 window and view geometry
add(D, "fWindowWidth", "fWindowHeight", "fViewWidth", "fViewHeight", "fViewWidth_bak", "fViewHeight_bak")
# 2 window hand-over (the controllers themselves are in the main-thread UiRegistry)
add(B, "isSegueFrom_Startup", "isSegueFrom_Main", "isSegueFrom_SplitScreen", "isSegueFrom_WhiteBoard")
# 3 folders and the settings store
add(S, "stringOfPath_SharedPublic", "stringOfPath_SharedPublicTemp", "stringOfPath_SharedPublicStopMotion",
    "stringOfPath_SharedPublicLog", "stringOfPath_LogFile", "stringOfPath_Output",
    "plistSettingsPath_BuildIn", "plistSettingsPath_SharedPublic")
add(O("SettingsStore"), "plistSettingsData")
# 4 run state (the top strip's pointer tracking is in the UiRegistry)
add(B, "isFindDevicesFinish", "isAVCaptureSessionErrorKey")
add(O("FindMyOutput"), "myOutput")
add(i32, "nMainMode", "nFuncExpandSelected", "nConnectionType")
add(B, "isVideoRecording")
# the live view's network camera sends no sound: its recordings have none
add(B, "isCameraWithoutSound_LiveView")
# 5 live-view sources: lists and choices change together under one lock
LV = "liveViewSources"
for src, names in [("video", ("arrayVideo_LiveView", "indexOfSelectedVideo_LiveView", "mySelectedVideo_LiveView",
                              "arrayMySelectedVideoFormats_LiveView", "indexOfSelectedVideoFormat_LiveView",
                              "mySelectedVideoFormat_LiveView")),
                   ("pip", ("arrayVideo_LiveViewPIP", "indexOfSelectedVideo_LiveViewPIP", "mySelectedVideo_LiveViewPIP",
                            "arrayMySelectedVideoFormats_LiveViewPIP", "indexOfSelectedVideoFormat_LiveViewPIP",
                            "mySelectedVideoFormat_LiveViewPIP"))]:
    dev, idx, my, fl, fi, f = names
    grouped(LV, L("MyVideo2"), dev, f"{src}.devices"); grouped(LV, I, idx, f"{src}.deviceIndex")
    grouped(LV, O("MyVideo2"), my, f"{src}.device")
    grouped(LV, L("MyVideoFormat2"), fl, f"{src}.formats"); grouped(LV, I, fi, f"{src}.formatIndex")
    grouped(LV, O("MyVideoFormat2"), f, f"{src}.format")
grouped(LV, L("MyAudio2"), "arrayAudio_LiveView", "audio.devices"); grouped(LV, I, "indexOfSelectedAudio", "audio.deviceIndex")
grouped(LV, O("MyAudio2"), "mySelectedAudio", "audio.device")
add(O("UVCController"), "uvcSelectedVideo_LiveView")
# 6 live-view picture
add(I, "nPreviewStatus_LiveView", "nPreviewStatus_LiveView_backup")
add(F, "fZoomValue_LiveView")
add(B, "isEnable_FreezeLiveVideo_LiveView")
add(I, "indexOfSelectedRotate_LiveView", "indexOfSelectedRotate_LiveView_backup", "indexOfSelectedLamp_LiveView")
# 7 live-view network camera (same lock as the USB sources)
grouped(LV, L("MyWiFiDevice2"), "arrayWiFiDev_LiveView", "wifi.devices"); grouped(LV, I, "indexOfSelectedWiFiDev_LiveView", "wifi.deviceIndex")
grouped(LV, O("MyWiFiDevice2"), "mySelectedWiFiDev_LiveView", "wifi.device")
grouped(LV, L("MyVideoFormat2"), "arrayMySelectedWiFiDevFormats_LiveView", "wifi.formats")
grouped(LV, I, "indexOfSelectedWiFiDevFormat_LiveView", "wifi.formatIndex")
grouped(LV, O("MyVideoFormat2"), "mySelectedWiFiDevFormat_LiveView", "wifi.format")
# 8 settings mirrors
add(S, "strApp_StartConnectionType_Current", "strApp_LiveView_Resolution", "strApp_StopMotion_FPS_Index")
for _, mirror, has_contents, _ in LEAVES:
    add(S, f"strSettings_{mirror}_Current", f"strSettings_{mirror}_Default")
    if has_contents:
        add(SL, f"arraySettings_{mirror}_Contents")
# 9 settings-dialog working copies
add(S, "strGeneralSetting_Output")
for *_, copy in LEAVES:
    add(S, copy)
# 10 live-view left tool bar
add(B, "isMENULiveView_DeviceChanged", "isLSideSelected_Mask", "isLSideSelected_Highlight", "isLSideSelected_GridLines",
    "isLSideSelected_Select", "isLSideSelected_Move", "isLSideSelected_Shape", "isLSideSelected_Pen",
    "isLSideSelected_Eraser", "isLSideSelected_LineOption")
add(I, "nLSideSelected_Mask", "nLSideSelected_Highlight", "nLSideSelected_GridLines", "nLSideSelected_Shape",
    "nLSideSelected_Pen", "nLSideSelected_Pen_DisappearInk", "nLSideSelected_Eraser", "nLSideSelected_LineOption")
# 11 Wi-Fi access points (single reads and writes are atomic here like every property)
add(O("WifiClient"), "wifiClient"); add(O("WifiInterface"), "currentInterface"); add(L("WifiNetwork"), "arrayScanAPResults")
add(I, "indexOfSelectedScanAPResults"); add(S, "strCurrentConnectedAP"); add(B, "isWaitingForAP")
# 12 split-screen panes; the shared lists and each pane's choices in them under one lock
SS = "ssSources"
add(I, "nSplitMode"); add(I, "nStatus_Preview{n}")
grouped(SS, L("MyVideo2"), "arraySSVideoDevices", "videoDevices"); grouped(SS, L("MyAudio2"), "arraySSAudioDevices", "audio.devices")
grouped(SS, O("MyAudio2"), "mySelectedSSAudio", "audio.device"); grouped(SS, I, "indexOfSelectedSSAudio", "audio.deviceIndex")
grouped(SS, O("MyVideo2"), "mySelectedSSVideo{n}", "video.device"); grouped(SS, I, "indexOfSelectedSSDevice{n}", "video.deviceIndex")
grouped(SS, L("MyVideoFormat2"), "arraySSVideoFormats{n}", "video.formats")
grouped(SS, O("MyVideoFormat2"), "mySelectedSSVideoFormat{n}", "video.format")
grouped(SS, I, "indexOfSelectedSSDeviceFormat{n}", "video.formatIndex")
add(O("UVCController"), "uvcSS{n}"); add(B, "isPreviewing{n}")
add(F, "fSSFitScale{n}"); add(RC, "rectSSClipView{n}"); add(SZ, "sizeSSClipView{n}_bak"); add(I, "lSSZoom{n}")
add(I, "nSSRotate{n}", "nSSRotate{n}_bak", "nPreviewStatus{n}", "nPreviewStatus{n}_bak")
add(B, "isSSFreeze{n}"); add(I, "nSSLamp{n}"); add(S, "stringOfOpenImage{n}"); add(URL, "urlOfOpenImage{n}")
add(O("FindMyDevice2"), "myDevices2")
# 13 split-screen left tool panel
add(B, "isSSLBtnSelected_Mask", "isSSLBtnSelected_Highlight", "isSSLBtnSelected_GridLines", "isSSLBtnSelected_Select",
    "isSSLBtnSelected_Move", "isSSLBtnSelected_Shape", "isSSLBtnSelected_Pen", "isSSLBtnSelected_Eraser",
    "isSSLBtnSelected_LineOption")
add(I, "nSSLBtnSelected_Mask", "nSSLBtnSelected_Highlight", "nSSLBtnSelected_GridLines", "nSSLBtnSelected_Shape",
    "nSSLBtnSelected_Pen", "nSSLBtnSelected_Pen_DisappearInk", "nSSLBtnSelected_Eraser", "nSSLBtnSelected_LineOption")
add(B, "isSSVideoRecording")
# pane 1's camera, whose sound a split-screen recording carries, has none
add(B, "isSSCameraWithoutSound")
# 14 split-screen network cameras
add(I, "indexOfSelectedSSWiFiDetect"); grouped(SS, L("MyWiFiDevice2"), "arraySSWiFiDevices", "wifiDevices")
grouped(SS, O("MyWiFiDevice2"), "mySelectedSSWiFiDevice{n}", "wifi.device")
grouped(SS, I, "indexOfSelectedSSWiFiDevice{n}", "wifi.deviceIndex")
grouped(SS, L("MyVideoFormat2"), "arraySSWiFiFormats{n}", "wifi.formats")
grouped(SS, O("MyVideoFormat2"), "mySelectedSSWiFiFormat{n}", "wifi.format")
grouped(SS, I, "indexOfSelectedSSWiFiFormat{n}", "wifi.formatIndex")
add(O("R5NCOM"), "objR5N{n}"); add(S, "stringOfSSConnectDeviceIP{n}")
# 15 station-mode login hand-shake
add(B, "isSTALoginDone", "isSTALoginOK"); add(S, "stringOfDisplayDeviceName"); add(I, "nSSNum_MenuDevice_STALogin")
# 16 whiteboard
add(L("MyAudio2"), "arrayWBAudioDevices"); add(I, "indexOfSelectedWBAudio")
add(B, "isWB_BSideSelected_AddPage", "isWB_BSideSelected_WhiteboardPaint", "isWB_BSideSelected_Select",
    "isWB_BSideSelected_Shapes", "isWB_BSideSelected_Pen", "isWB_BSideSelected_Thickness", "isWB_BSideSelected_Text",
    "isWB_BSideSelected_Color", "isWB_BSideSelected_Eraser")
add(I, "nWB_BSideSelected_AddPage", "nWB_BSideSelected_WhiteboardMode", "nWB_BSideSelected_Shape",
    "nWB_BSideSelected_Pen", "nWB_BSideSelected_DisappearInk", "nWB_BSideSelected_Thickness", "nWB_BSideSelected_Eraser")
add(COLOR, "color_BSideSelected_Addpage")
add(L("MyWBPageObjs"), "arrayWBPageObjs"); add(I, "indexOfSelectedWBPage"); add(O("MyWBPageObjs"), "currentWBPage")
add(I, "indexOfWBObjProcess_beforeMouseUp"); add(O("MyWBObj"), "myWBObj")
add(PT, "ptWBSelect_mouseDown", "ptWBSelect_mouseUp"); add(RC, "rectWBSelectRange")
add(L("MyWBSelectObj"), "arrayWBSelectObjs"); add(B, "isWBVideoRecording"); add(IMG, "nsImage_FullScreenCapture")
# 17 stop motion
add(B, "isBrandSupportStopMotion"); add(U, "countOfStopMotionThumbList"); add(i32, "nExistStopMotionThumbW", "nExistStopMotionThumbH")
# 18 annotation objects
add(O("MyVMObj"), "myVMObj"); add(L("MyVMObj"), "arrayMyVMObjs", "arrayMyVMDisappearInkPenObjs")
add(U, "indexOfCurrentPaintingObj"); add(O("MyVMObj"), "myVMObj_SelectRect"); add(L("MyVMObj"), "arrayMyVMObjsOutput")
add(O("MySSObj"), "mySSObj"); add(L("MySSObj"), "arrayMySSObjs", "arrayMySSDisappearInkPenObjs")
add(U, "indexOfCurrentSSPaintingObj"); add(O("MySSObj"), "mySSObj_SelectRect"); add(L("MySSObj"), "arrayMySSObjsOutput")

# The live view as view 0 beside the panes 1 to 4: its camera, format and
# picture values under the names paneVars(n) gives a pane's, for
# GlobalVar::viewVars(n). (pane name, live-view name); a pane name without
# `{n}` is the panes' shared list.
VIEW = [
    ("arraySSVideoDevices", "arrayVideo_LiveView"),
    ("indexOfSelectedSSDevice{n}", "indexOfSelectedVideo_LiveView"),
    ("mySelectedSSVideo{n}", "mySelectedVideo_LiveView"),
    ("arraySSVideoFormats{n}", "arrayMySelectedVideoFormats_LiveView"),
    ("indexOfSelectedSSDeviceFormat{n}", "indexOfSelectedVideoFormat_LiveView"),
    ("mySelectedSSVideoFormat{n}", "mySelectedVideoFormat_LiveView"),
    ("uvcSS{n}", "uvcSelectedVideo_LiveView"),
    ("arraySSWiFiDevices", "arrayWiFiDev_LiveView"),
    ("indexOfSelectedSSWiFiDevice{n}", "indexOfSelectedWiFiDev_LiveView"),
    ("mySelectedSSWiFiDevice{n}", "mySelectedWiFiDev_LiveView"),
    ("arraySSWiFiFormats{n}", "arrayMySelectedWiFiDevFormats_LiveView"),
    ("indexOfSelectedSSWiFiFormat{n}", "indexOfSelectedWiFiDevFormat_LiveView"),
    ("mySelectedSSWiFiFormat{n}", "mySelectedWiFiDevFormat_LiveView"),
    ("nSSLamp{n}", "indexOfSelectedLamp_LiveView"),
    ("nSSRotate{n}", "indexOfSelectedRotate_LiveView"),
    ("nPreviewStatus{n}", "nPreviewStatus_LiveView"),
    ("isSSFreeze{n}", "isEnable_FreezeLiveVideo_LiveView"),
]


def setter(name):
    return f"set{name[0].upper()}{name[1:]}"


def properties_inc():
    lines = [
        "// SPDX-License-Identifier: GPL-3.0-or-later",
        "// Generated by scripts/gen-globalvar.py; do not edit.",
        "//   GV_PROPERTY(type, name, setter)                       a property with its own storage",
        "//   GV_PANE_PROPERTY(type, name, setter)                  a per-pane property, as paneVars(n) names it",
        "//   GV_PANE_NUMBERED(type, name, setter, paneName, i)     its numbered form for pane i + 1",
        "//   GV_GROUP_PROPERTY(type, name, setter, group, field)   a field of a lock group",
        "//   GV_GROUP_PANE_PROPERTY(type, name, setter, group, field)        group.pane[n - 1].field",
        "//   GV_GROUP_PANE_NUMBERED(type, name, setter, group, i, field)     group.pane[i].field",
    ]
    names, pane_names = [], []
    for t, n, group, field in P:
        T = f"GV_TYPE({t})"
        if "{n}" in n:
            base = n.replace("{n}", "")
            pane_names.append(base)
            if group:
                lines.append(f"GV_GROUP_PANE_PROPERTY({T}, {base}, {setter(base)}, {group}, {field})")
            else:
                lines.append(f"GV_PANE_PROPERTY({T}, {base}, {setter(base)})")
            for k in range(1, 5):
                num = n.replace("{n}", str(k))
                names.append(num)
                if group:
                    lines.append(f"GV_GROUP_PANE_NUMBERED({T}, {num}, {setter(num)}, {group}, {k - 1}, {field})")
                else:
                    lines.append(f"GV_PANE_NUMBERED({T}, {num}, {setter(num)}, {base}, {k - 1})")
        else:
            names.append(n)
            if group:
                lines.append(f"GV_GROUP_PROPERTY({T}, {n}, {setter(n)}, {group}, {field})")
            else:
                lines.append(f"GV_PROPERTY({T}, {n}, {setter(n)})")
    assert len(names) == len(set(names)), "duplicate property"
    assert len(pane_names) == len(set(pane_names)), "duplicate pane property"
    types = {n: t for t, n, _, _ in P}
    lines.append("// The live view as view 0 (GlobalVar::viewVars), where the includer asks for it:")
    lines.append("//   GV_VIEW_PROPERTY(type, name, setter, liveName, liveSetter)   paneVars(n).name(), or liveName()")
    lines.append("//   GV_VIEW_SHARED(type, name, setter, liveName, liveSetter)     the panes' name(), or liveName()")
    lines.append("#ifdef GV_VIEW_PROPERTY")
    for pane, live in VIEW:
        t = types[pane]
        assert types[live] == t, f"{pane} and {live} differ in type"
        base = pane.replace("{n}", "")
        kind = "GV_VIEW_PROPERTY" if "{n}" in pane else "GV_VIEW_SHARED"
        lines.append(f"{kind}(GV_TYPE({t}), {base}, {setter(base)}, {live}, {setter(live)})")
    lines.append("#endif")
    return "\n".join(lines) + "\n"


def leaves_inc():
    lines = [
        "// SPDX-License-Identifier: GPL-3.0-or-later",
        "// Generated by scripts/gen-globalvar.py; do not edit.",
        "// One initializer of SettingLeaf per leaf under \"Settings\", in loading order;",
        "// included where `G` names GlobalVar.",
    ]
    for keys, mirror, has_contents, copy in LEAVES:
        path = ", ".join(f'"{k}"' for k in ("Settings",) + keys)
        cur, dft = f"strSettings_{mirror}_Current", f"strSettings_{mirror}_Default"
        if has_contents:
            cont = f"arraySettings_{mirror}_Contents"
            contents = f"&G::{cont}, &G::{setter(cont)}"
        else:
            contents = "nullptr, nullptr"
        lines.append(f'{{"{keys[0]}", {{{path}}}, "{mirror}",')
        lines.append(f"    &G::{cur}, &G::{setter(cur)}, &G::{dft}, &G::{setter(dft)},")
        lines.append(f"    {contents}, &G::{copy}, &G::{setter(copy)}}},")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "app"))
    args = ap.parse_args()
    outputs = {"GlobalVarProperties.inc": properties_inc(), "SettingLeaves.inc": leaves_inc()}
    for name, text in outputs.items():
        with open(os.path.join(args.out, name), "w") as f:
            f.write(text)
    count = sum(4 if "{n}" in n else 1 for _, n, _, _ in P)
    print(count, "properties,", len(LEAVES), "setting leaves")


if __name__ == "__main__":
    main()
