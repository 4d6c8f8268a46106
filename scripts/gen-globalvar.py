#!/usr/bin/env python3
"""Writes src/app/GlobalVarProperties.inc from the property table below.

Each entry: (C++ type, name). `{n}` in a name expands to the panes 1 to 4.
Run again after editing the table; the .inc file is committed.
"""
import os

I, i32, U, D, F, B = "int64_t", "int32_t", "uint64_t", "double", "float", "bool"
S, SL = "QString", "QStringList"
PT, SZ, RC = "Point", "Size", "Rect"
VC, QOBJ, URL, COLOR, IMG = "QPointer<QWidget>", "QPointer<QObject>", "QUrl", "QColor", "std::shared_ptr<cv::Mat>"
def O(t): return f"std::shared_ptr<{t}>"
def L(t): return f"ListOf<{t}>"

P = []
def add(t, *names):
    for n in names:
        if "{n}" in n:
            for k in range(1, 5):
                P.append((t, n.replace("{n}", str(k))))
        else:
            P.append((t, n))

# 1 window and view geometry
add(D, "fWindowWidth", "fWindowHeight", "fViewWidth", "fViewHeight", "fViewWidth_bak", "fViewHeight_bak")
# 2 mode controllers and window hand-over
add(VC, "myViewController_Startup"); add(B, "isSegueFrom_Startup")
add(VC, "myViewController_Main"); add(B, "isSegueFrom_Main")
add(VC, "myViewController_SplitScreen"); add(B, "isSegueFrom_SplitScreen")
add(VC, "myViewController_WhiteBoard"); add(B, "isSegueFrom_WhiteBoard")
add(VC, "myViewController_SelectConnection")
# 3 folders and the settings store
add(S, "stringOfPath_SharedPublic", "stringOfPath_SharedPublicTemp", "stringOfPath_SharedPublicStopMotion",
    "stringOfPath_SharedPublicLog", "stringOfPath_LogFile", "stringOfPath_Output",
    "plistSettingsPath_BuildIn", "plistSettingsPath_SharedPublic")
add(O("SettingsStore"), "plistSettingsData")
# 4 run state
add(B, "isFindDevicesFinish", "isAVCaptureSessionErrorKey")
add(O("FindMyOutput"), "myOutput")
add(QOBJ, "trackingArea_For_View_USide")
add(i32, "nMainMode", "nFuncExpandSelected", "nConnectionType")
add(B, "isVideoRecording")
# 5 live-view sources
add(L("MyVideo2"), "arrayVideo_LiveView"); add(I, "indexOfSelectedVideo_LiveView"); add(O("MyVideo2"), "mySelectedVideo_LiveView")
add(L("MyVideo2"), "arrayVideo_LiveViewPIP"); add(I, "indexOfSelectedVideo_LiveViewPIP"); add(O("MyVideo2"), "mySelectedVideo_LiveViewPIP")
add(L("MyAudio2"), "arrayAudio_LiveView"); add(I, "indexOfSelectedAudio"); add(O("MyAudio2"), "mySelectedAudio")
add(O("UVCController"), "uvcSelectedVideo_LiveView")
add(L("MyVideoFormat2"), "arrayMySelectedVideoFormats_LiveView"); add(I, "indexOfSelectedVideoFormat_LiveView"); add(O("MyVideoFormat2"), "mySelectedVideoFormat_LiveView")
add(L("MyVideoFormat2"), "arrayMySelectedVideoFormats_LiveViewPIP"); add(I, "indexOfSelectedVideoFormat_LiveViewPIP"); add(O("MyVideoFormat2"), "mySelectedVideoFormat_LiveViewPIP")
# 6 live-view picture
add(I, "nPreviewStatus_LiveView", "nPreviewStatus_LiveView_backup")
add(F, "fZoomValue_LiveView")
add(B, "isEnable_FreezeLiveVideo_LiveView")
add(I, "indexOfSelectedRotate_LiveView", "indexOfSelectedRotate_LiveView_backup", "indexOfSelectedLamp_LiveView")
# 7 live-view network camera
add(L("MyWiFiDevice2"), "arrayWiFiDev_LiveView"); add(I, "indexOfSelectedWiFiDev_LiveView"); add(O("MyWiFiDevice2"), "mySelectedWiFiDev_LiveView")
add(L("MyVideoFormat2"), "arrayMySelectedWiFiDevFormats_LiveView"); add(I, "indexOfSelectedWiFiDevFormat_LiveView"); add(O("MyVideoFormat2"), "mySelectedWiFiDevFormat_LiveView")
# 8 settings mirrors
add(S, "strApp_StartConnectionType_Current", "strApp_LiveView_Resolution", "strApp_StopMotion_FPS_Index")
for path, has_contents in [
    ("General_ShowTooltip", False), ("General_EnablePTZView", False), ("General_WifiAutoConnection", False),
    ("PIP_CaptureWithMerge", False), ("PIP_MergePosition", False),
    ("Snapshot_OutputFormat", True), ("Snapshot_Quality", True), ("Snapshot_Annotations", False),
    ("Snapshot_FileNameSettings_Prefix", False), ("Snapshot_FileNameSettings_NamedBy", True),
    ("Recording_OutputFormat", True), ("Recording_VideoQuality", True), ("Recording_EnableMicrophone", False),
    ("Recording_FileNameSettings_Prefix", False), ("Recording_FileNameSettings_NamedBy", True),
    ("StopMotion_OutputFormat", True), ("StopMotion_VideoQuality", True),
    ("StopMotion_FileNameSettings_Prefix", False), ("StopMotion_FileNameSettings_NamedBy", True),
    ("ExportLog", False)]:
    add(S, f"strSettings_{path}_Current", f"strSettings_{path}_Default")
    if has_contents:
        add(SL, f"arraySettings_{path}_Contents")
# 9 settings-dialog working copies
add(S, "strGeneralSetting_Output", "strGeneralSetting_ShowTooltip", "strGeneralSetting_EnablePTZView",
    "strGeneralSetting_WifiAutoConnection", "strPIPSetting_CaptureWithMerge", "strPIPSetting_MergePosition",
    "strSnapshotSetting_OutputFormat", "strSnapshotSetting_Quality", "strSnapshotSetting_Annotations",
    "strSnapshotSetting_Prefix", "strSnapshotSetting_NamedBy", "strRecordingSetting_OutputFormat",
    "strRecordingSetting_VideoQuality", "strRecordingSetting_EnableMicrophone", "strRecordingSetting_Prefix",
    "strRecordingSetting_NamedBy", "strStopMotionSetting_OutputFormat", "strStopMotionSetting_VideoQuality",
    "strStopMotionSetting_Prefix", "strStopMotionSetting_NamedBy", "strExportLogEnable")
# 10 live-view left tool bar
add(B, "isMENULiveView_DeviceChanged", "isLSideSelected_Mask", "isLSideSelected_Highlight", "isLSideSelected_GridLines",
    "isLSideSelected_Select", "isLSideSelected_Move", "isLSideSelected_Shape", "isLSideSelected_Pen",
    "isLSideSelected_Eraser", "isLSideSelected_LineOption")
add(I, "nLSideSelected_Mask", "nLSideSelected_Highlight", "nLSideSelected_GridLines", "nLSideSelected_Shape",
    "nLSideSelected_Pen", "nLSideSelected_Pen_DisappearInk", "nLSideSelected_Eraser", "nLSideSelected_LineOption")
# 11 Wi-Fi access points (single reads and writes are atomic here like every property)
add(O("WifiClient"), "wifiClient"); add(O("WifiInterface"), "currentInterface"); add(L("WifiNetwork"), "arrayScanAPResults")
add(I, "indexOfSelectedScanAPResults"); add(S, "strCurrentConnectedAP"); add(B, "isWaitingForAP")
# 12 split-screen panes
add(I, "nSplitMode"); add(I, "nStatus_Preview{n}")
add(L("MyVideo2"), "arraySSVideoDevices"); add(L("MyAudio2"), "arraySSAudioDevices")
add(O("MyAudio2"), "mySelectedSSAudio"); add(I, "indexOfSelectedSSAudio")
add(O("MyVideo2"), "mySelectedSSVideo{n}"); add(I, "indexOfSelectedSSDevice{n}")
add(L("MyVideoFormat2"), "arraySSVideoFormats{n}"); add(O("MyVideoFormat2"), "mySelectedSSVideoFormat{n}")
add(I, "indexOfSelectedSSDeviceFormat{n}"); add(O("UVCController"), "uvcSS{n}"); add(B, "isPreviewing{n}")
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
# 14 split-screen network cameras
add(I, "indexOfSelectedSSWiFiDetect"); add(L("MyWiFiDevice2"), "arraySSWiFiDevices")
add(O("MyWiFiDevice2"), "mySelectedSSWiFiDevice{n}"); add(I, "indexOfSelectedSSWiFiDevice{n}")
add(L("MyVideoFormat2"), "arraySSWiFiFormats{n}"); add(O("MyVideoFormat2"), "mySelectedSSWiFiFormat{n}")
add(I, "indexOfSelectedSSWiFiFormat{n}"); add(O("R5NCOM"), "objR5N{n}"); add(S, "stringOfSSConnectDeviceIP{n}")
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

names = [n for _, n in P]
assert len(names) == len(set(names)), "duplicate property"
out = os.path.join(os.path.dirname(__file__), "..", "src", "app", "GlobalVarProperties.inc")
with open(out, "w") as f:
    f.write("// Generated by scripts/gen-globalvar.py: GV_PROPERTY(type, name, setter)\n")
    for t, n in P:
        f.write(f"GV_PROPERTY(GV_TYPE({t}), {n}, set{n[0].upper()}{n[1:]})\n")
print(len(P), "properties")
