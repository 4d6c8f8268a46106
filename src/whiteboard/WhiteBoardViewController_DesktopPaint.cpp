// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop paint: the paint-mode panel with its two choices, and the
// sequence that takes the window out of the way, takes a picture of the
// display it was on, brings the window back and shows the picture behind the
// page's drawing.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>
#include <QThread>

#include <chrono>
#include <thread>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/MainThreadGate.h"
#include "av/ScreenCapture.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {

// The steps of the sequence wait for each other in steps of this length.
constexpr std::chrono::milliseconds kDesktopPaintPoll{300};
std::atomic<double> desktopPaintWaitScale{1.0};

std::chrono::milliseconds pollInterval() {
    return std::chrono::milliseconds(int64_t(double(kDesktopPaintPoll.count()) * desktopPaintWaitScale.load()));
}

// Waits until the flag is set; false when the program shuts down first.
bool waitForFlag(const std::atomic<bool>& flag) {
    while (!flag.load())
        if (!sleepUnlessShuttingDown(pollInterval())) return false;
    return true;
}

// Sets the shown page's mode and shows the background layer or the desktop picture.
void showPageMode(Ui::WhiteBoardViewController* ui, int64_t mode) {
    gv().setNWB_BSideSelected_WhiteboardMode(mode);
    ui->View_PaintBGColor->show();
    ui->View_PaintBGColor->update();
    if (const auto page = shownWBPage()) page->nWhiteboardMode = mode;
    ui->ImageView_Wallpaper->setVisible(mode == WBPageMode_DesktopPaint);
}

}  // namespace

void WhiteBoardViewController::setDesktopPaintWaitScale(double scale) { desktopPaintWaitScale = scale; }

void WhiteBoardViewController::Button_WhiteboardPaint_click(BarButton* b) {
    auto& g = gv();
    if (b->buttonState() != 3) {
        ui->View_BSideExpand_WhiteboardPaint->hide();
        g.setIsWB_BSideSelected_WhiteboardPaint(false);
        return;
    }
    // Every other pop-up closes, and the drawing tool that was on goes off.
    toolHandOver("adefghij");
    ui->View_BSideExpand_WhiteboardPaint->show();
    placeBSidePanel(ui->View_BSideExpand_WhiteboardPaint, ui->Button_WhiteboardPaint);
    g.setIsWB_BSideSelected_WhiteboardPaint(true);
}

void WhiteBoardViewController::Button_BSideExpand_WhiteboardPaint_click() {
    showPageMode(ui.get(), WBPageMode_Whiteboard);
    ui->View_BSideExpand_WhiteboardPaint->hide();
    setWhiteboardPaintButtonImages(WBPageMode_Whiteboard);
    ui->Button_WhiteboardPaint->setButtonState(0);
    gv().setIsWB_BSideSelected_WhiteboardPaint(false);
    // The desktop picture stays for the pages still in desktop paint.
    refreshShownPage(false);
}

void WhiteBoardViewController::Button_BSideExpand_DesktopPaint_click() {
    ui->View_BSideExpand_WhiteboardPaint->hide();
    ui->Button_WhiteboardPaint->setButtonState(0);
    gv().setIsWB_BSideSelected_WhiteboardPaint(false);
    if (!canRecordScreen()) {
        showMessage(Localized("Need Screen Recording Privacy"), QString(), this);
        return;
    }
    setWhiteboardPaintButtonImages(WBPageMode_DesktopPaint);
    isMiniaturizeApp = false;
    isFullScreenshotDone = false;
    desktopStillTaken = false;
    threadFunc_MiniaturizeApp();
    threadFunc_FullScreenCapture();
    threadFunc_RecoveryApp();
}

// One step of the sequence on its own named thread: it waits for the step
// before (when there is one), then runs on the main thread. The flag lives
// with the controller; the gate closes before it goes.
void WhiteBoardViewController::startDesktopPaintStep(const char* threadName, const std::atomic<bool>* after,
                                                     void (WhiteBoardViewController::*step)()) {
    auto gate = mainGate_;
    QPointer<WhiteBoardViewController> self(this);
    startNamedThread(threadName, [gate, self, after, step] {
        if (after && !waitForFlag(*after)) return;
        gate->runAndWait([self, step] {
            if (self) (self.data()->*step)();
        });
    });
}

void WhiteBoardViewController::threadFunc_MiniaturizeApp() {
    startDesktopPaintStep("threadName_MiniaturizeApp", nullptr, &WhiteBoardViewController::func_MiniaturizeApp);
}

void WhiteBoardViewController::threadFunc_FullScreenCapture() {
    startDesktopPaintStep("threadName_FullScreenCapture", &isMiniaturizeApp,
                          &WhiteBoardViewController::func_FullScreenCapture);
}

void WhiteBoardViewController::threadFunc_RecoveryApp() {
    startDesktopPaintStep("threadName_RecoveryApp", &isFullScreenshotDone, &WhiteBoardViewController::func_RecoveryApp);
}

void WhiteBoardViewController::func_MiniaturizeApp() {
    // A recording keeps the window where it is: the picture then shows the window itself.
    if (!windowLock_.isLocked()) window()->showMinimized();
    // The settling wait; events still flow so the window leaves the screen.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < pollInterval().count()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        QThread::msleep(5);
    }
    isMiniaturizeApp = true;
}

void WhiteBoardViewController::func_FullScreenCapture() {
    desktopStillTaken = get_Screenshot_FullSize_to_GlobalVar_NSImage();
    isFullScreenshotDone = true;
}

bool WhiteBoardViewController::get_Screenshot_FullSize_to_GlobalVar_NSImage() {
    ScreenInfo screen;
    const uint32_t number = m_ScreenID.load() ? m_ScreenID.load() : mainScreenNumber();
    cv::Mat still;
    if (ScreenCapture::screenInfo(number, &screen)) still = ScreenCapture::still(number);
    if (still.empty()) {
        SysLog("<* desktop paint: the display gave no picture *>");
        return false;
    }
    auto& g = gv();
    g.setNsImage_FullScreenCapture(std::make_shared<cv::Mat>(still));
    // Full pixel resolution, sized in points.
    const QImage image(still.data, still.cols, still.rows, int(still.step), QImage::Format_RGB32);
    QPixmap picture = QPixmap::fromImage(image.copy());
    picture.setDevicePixelRatio(screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0);
    ui->ImageView_Wallpaper->setScaledContents(true);
    ui->ImageView_Wallpaper->setPixmap(picture);
    return true;
}

void WhiteBoardViewController::func_RecoveryApp() {
    QWidget* win = window();
    if (win->isMinimized()) {
        win->setWindowState(win->windowState() & ~Qt::WindowMinimized);
        win->show();
        win->activateWindow();
    }
    if (!desktopStillTaken) {
        // Nothing to paint over: the page stays a whiteboard and the user hears why.
        setWhiteboardPaintButtonImages(shownWBPage() ? shownWBPage()->nWhiteboardMode : WBPageMode_Whiteboard);
        ui->Button_WhiteboardPaint->setButtonState(0);
        showMessage(Localized("DesktopPaint_NoPicture"), QString(), this);
        return;
    }
    func_Button_BSideExpand_DesktopPaint_click();
}

void WhiteBoardViewController::func_Button_BSideExpand_DesktopPaint_click() {
    showPageMode(ui.get(), WBPageMode_DesktopPaint);
    ui->View_BSideExpand_WhiteboardPaint->hide();
    setWhiteboardPaintButtonImages(WBPageMode_DesktopPaint);
    ui->Button_WhiteboardPaint->setButtonState(0);
    gv().setIsWB_BSideSelected_WhiteboardPaint(false);
    refreshShownPage(false);
}
