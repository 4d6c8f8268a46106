// Keyboard input of the live view: one application-wide filter sees the key
// presses of all our windows, whichever is in front, and feeds them to the
// keyboard-report rules as boot reports.

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

#include <set>

#include "liveview/KeyboardReport.h"
#include "liveview/MainViewController.h"
#include "platform/SysLog.h"

namespace {

class LiveViewKeyFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* e) override {
        const QEvent::Type t = e->type();
        // A key event reaches the window first and then its widgets: take it once, at the window.
        if ((t == QEvent::KeyPress || t == QEvent::KeyRelease) && watched->isWindowType()) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (isModifier(key->key())) return false;
            const uint16_t usage = KeyboardReport::usageOfQtKey(key->key());
            if (t == QEvent::KeyRelease) {
                if (!key->isAutoRepeat()) held_.erase(usage);
                return false;
            }
            // A held key repeats; a keyboard reports it once.
            if (key->isAutoRepeat()) return false;
            uint8_t report[KeyboardReport::kReportSize];
            KeyboardReport::reportOfKeyPress(*key, held_, report);
            held_.insert(usage);
            KeyboardReport::handleReport(report, sizeof report, 0);
        } else if (t == QEvent::ApplicationDeactivate) {
            // Releases made while another application has the keyboard never arrive.
            held_.clear();
        }
        return false;
    }

private:
    static bool isModifier(int k) {
        return k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta ||
               k == Qt::Key_AltGr || k == Qt::Key_CapsLock || k == Qt::Key_Super_L || k == Qt::Key_Super_R;
    }
    std::set<uint16_t> held_;
};

// One listener per process: a newer live view takes over from an older one.
QPointer<QObject> activeFilter;

}  // namespace

void MainViewController::startKeyboardListener() {
    if (keyboardFilter_) return;
    if (!qApp) {
        SysLog("< IOHIDManagerOpen failed. >");
        WriteLogFile("< IOHIDManagerOpen failed. >\n");
        return;
    }
    if (activeFilter) qApp->removeEventFilter(activeFilter);
    keyboardFilter_ = new LiveViewKeyFilter(this);
    activeFilter = keyboardFilter_;
    qApp->installEventFilter(keyboardFilter_);
    WriteLogFile("< IOHIDManagerOpen success. >\n");
}

void MainViewController::stopKeyboardListener() {
    if (!keyboardFilter_) return;
    if (qApp) qApp->removeEventFilter(keyboardFilter_);
    if (activeFilter == keyboardFilter_) activeFilter = nullptr;
    delete keyboardFilter_;
    keyboardFilter_ = nullptr;
}
