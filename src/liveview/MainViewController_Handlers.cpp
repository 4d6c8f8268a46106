// Notification handlers of the live view, the discovery hand-off at load,
// the top bar, tooltips, keyboard listener and the picture-in-picture road.
// The handlers below are registered while the view is shown; their work
// arrives with the device, format, zoom, freeze and connection handling.

#include <QApplication>
#include <QKeyEvent>

#include "app/GlobalVar.h"
#include "liveview/MainViewController.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

void MainViewController::decideDiscoveryAtLoad() {}

void MainViewController::notify_SetButtonMenuLiveViewStatus_Normal() {}
void MainViewController::notify_ChangeDevice_LiveView() {}
void MainViewController::notify_ChangeDeviceFormat_LiveView() {}
void MainViewController::notify_MenuV_1by1() {}
void MainViewController::notify_MenuV_Fit() {}
void MainViewController::notify_MenuV_ZoomIn() {}
void MainViewController::notify_MenuV_ZoomOut() {}
void MainViewController::notify_MenuV_Freeze(const Notification&) {}
void MainViewController::notify_deselectingObj() {}
void MainViewController::notify_Update_GeneralSetting_Output() {}
void MainViewController::notify_Update_GeneralSetting_Tooltip() {}
void MainViewController::notify_Update_PIPSetting_Device() {}
void MainViewController::notify_Update_PIPSetting_Resolution() {}
void MainViewController::notify_Update_MicrophoneDevice() {}
void MainViewController::funcCaptureSessionRuntimeError(const Notification&) {}
void MainViewController::notify_SelectConnection_USB() {}
void MainViewController::notify_SelectConnection_WiFiAP() {}
void MainViewController::notify_SelectConnection_WiFiSTA() {}
void MainViewController::notifyScroller(const Notification&) {}
void MainViewController::notify_StopMotion_ThumbListDelSelectObj_withKeyDel() {}
void MainViewController::notify_MyVM_LSideSelect_withKeyboardTab() {}

// The window is going to the Dock: its disappearance and reappearance change nothing.
void MainViewController::notify_MyVM_WindowWillMiniaturize() { isScreen_Miniaturize = true; }
