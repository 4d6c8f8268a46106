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

namespace {
// Key presses of the application's own windows while the live view lives.
class LiveViewKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override { return QObject::eventFilter(watched, e); }
};
}  // namespace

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

void MainViewController::initializeUI_View_USide() {
    ui->Button_LiveViewMode->setTitle(Localized("Live View"));
    ui->Button_SplitScreenMode->setTitle(Localized("Split Screen"));
    ui->Button_WhiteboardMode->setTitle(Localized("Whiteboard"));
    ui->Button_Settings->setTitle(Localized("Settings"));
    ui->Button_LiveViewMode->setButtonState(3);
}

void MainViewController::setupTooltips() {}

void MainViewController::startKeyboardListener() {
    if (keyboardFilter_ || !qApp) return;
    keyboardFilter_ = new LiveViewKeyFilter(this);
    qApp->installEventFilter(keyboardFilter_);
}

void MainViewController::stopKeyboardListener() {
    if (!keyboardFilter_) return;
    if (qApp) qApp->removeEventFilter(keyboardFilter_);
    delete keyboardFilter_;
    keyboardFilter_ = nullptr;
}

// Picture-in-picture frames take their own road to their own view.
void MainViewController::renderVideoSampleBuffer_LiveViewPIP(const SampleBufferPtr&) {}
