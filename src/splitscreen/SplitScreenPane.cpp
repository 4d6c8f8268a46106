// SPDX-License-Identifier: GPL-3.0-or-later
#include "splitscreen/SplitScreenPane.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <cmath>

#include "app/BarButton.h"
#include "app/SplitScreenModes.h"
#include "devices/FindDevicesViews.h"
#include "av/CaptureSession.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "splitscreen/DropImageView.h"

namespace {
// The picture sits this far inside the cell's edges; the background field
// shows around it.
constexpr int kClipInset = 2;
// The menu and close buttons keep this distance to the cell's top edge, and
// the close button to its right edge.
constexpr double kButtonMargin = 20;

const QColor kSelectedColor = QColor::fromRgbF(0.0f, 1.0f, 0.9019f, 1.0f);
const QColor kUnselectedColor = QColor::fromRgbF(0.3764f, 0.349f, 0.3083f, 1.0f);

// A design rectangle as a widget frame: edges rounded, so cells that tile
// in the design tile on screen.
QRect widgetFrame(const Rect& r, double containerHeight) {
    // Rounding the far edge, not the size, keeps neighbours joined: cells from 0 to 100.5 and from
    // 100.5 to 201 both round the shared edge to 101 and become 101 and 100 wide, without gap or
    // overlap.
    const QRectF f = toTopLeft(r, containerHeight);
    const int l = int(std::lround(f.left())), t = int(std::lround(f.top()));
    const int rr = int(std::lround(f.left() + f.width())), b = int(std::lround(f.top() + f.height()));
    return QRect(l, t, rr - l, b - t);
}

// The pattern must hold one %d for the pane's number. The result is null when no child of that
// type has the name, which is why the constructor tests several views before using them.
template <class T>
T* child(QWidget* root, const char* pattern, int n) {
    return root->findChild<T*>(QString::asprintf(pattern, n));
}
}  // namespace

// The rows are static, so the reference each pane keeps in its traits member stays valid for as
// long as the pane lives. Any number other than 1 to 3 gets pane 4's row.
const SplitScreenPane::Traits& SplitScreenPane::traitsOf(int pane) {
    //                     closable network clear thread                 log    record hides  copy   drives
    static const Traits one{false, false, nullptr, false, true, false, false, true};
    static const Traits two{true, true, "threadName_ClearPreview2", true, false, true, true, false};
    static const Traits three{true, true, "threadName_ClearPreview3", false, false, true, true, false};
    static const Traits four{true, true, "threadName_ClearPreview4", false, false, true, true, false};
    switch (pane) {
        case 1: return one;
        case 2: return two;
        case 3: return three;
        default: return four;
    }
}

// The root's child widgets must exist already, since they are looked up by object name. The pane
// keeps plain pointers to them and does not own them.
SplitScreenPane::SplitScreenPane(int number, QWidget* root) : n(number), traits(traitsOf(number)) {
    setObjectName(QString("SplitScreenPane%1").arg(n));
    FuncView_Preview = child<QWidget>(root, "FuncView_Preview%d", n);
    TextField_Preview_bg = child<QLabel>(root, "TextField_Preview%d_bg", n);
    ScrollView_Preview = child<QScrollArea>(root, "ScrollView_Preview%d", n);
    ImageView_Preview = child<DropImageView>(root, "ImageView_Preview%d", n);
    Button_Menu = child<BarButton>(root, "Button_Menu%d", n);
    Button_Cancel = child<BarButton>(root, "Button_Cancel%d", n);
    ProgressIndicator_Waiting = child<ProgressIndicatorView>(root, "ProgressIndicator_Waiting%d", n);
    CustomView_Preview = child<QWidget>(root, "CustomView_Preview%d", n);
    if (ScrollView_Preview) {
        ClipView_Preview = ScrollView_Preview->viewport();
        ClipView_Preview->setObjectName(QString("ClipView_Preview%1").arg(n));
        ScrollView_Preview->setStyleSheet("QScrollArea { background: black; }");
        // The viewport paints its palette's Window colour only with this switched on, so the black
        // set below depends on it.
        ClipView_Preview->setAutoFillBackground(true);
        QPalette p = ClipView_Preview->palette();
        p.setColor(QPalette::Window, Qt::black);
        ClipView_Preview->setPalette(p);
        ScrollView_Preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The scroll view fills its document view; the picture view shows only its picture.
        if (ImageView_Preview) ImageView_Preview->setAutoFillBackground(false);
    }
    if (TextField_Preview_bg) {
        TextField_Preview_bg->setAutoFillBackground(true);
        TextField_Preview_bg->setTextFormat(Qt::PlainText);
    }
    if (FuncView_Preview) {
        FuncView_Preview->installEventFilter(this);
        // Until setCellFrame is called, the cell's frame is the one the window's layout gave it,
        // turned from y down to y up.
        cellFrame_ = fromTopLeft(QRectF(FuncView_Preview->geometry()), root->height());
    }
}

// The cell is reached through a plain pointer, so it must still exist when the pane goes.
SplitScreenPane::~SplitScreenPane() {
    if (FuncView_Preview) FuncView_Preview->removeEventFilter(this);
}

std::string SplitScreenPane::label(const char* pattern) const {
    return QString::asprintf(pattern, n).toStdString();
}

// Only watches the cell's resizes. The base class's answer lets the event travel on to the cell
// itself.
bool SplitScreenPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FuncView_Preview && event->type() == QEvent::Resize) applyCellResizingRules();
    return QObject::eventFilter(watched, event);
}

// What the window's layout gives the views inside a cell when it changes size.
void SplitScreenPane::applyCellResizingRules() {
    const int w = FuncView_Preview->width(), h = FuncView_Preview->height();
    TextField_Preview_bg->setGeometry(0, 0, w, h);
    // A cell narrower or lower than 4 points would give a negative size, hence the floor at 0.
    ScrollView_Preview->setGeometry(kClipInset, kClipInset, std::max(0, w - 2 * kClipInset),
                                    std::max(0, h - 2 * kClipInset));
    CustomView_Preview->setGeometry(ScrollView_Preview->geometry());
    // Comes after the scroll view has its new geometry, because the mark is placed from it.
    placeLostMark();
    // A 24-point button in a 512-point cell lands at x 468, which leaves 20 points to its right.
    Button_Cancel->move(int(w - kButtonMargin - Button_Cancel->width()), int(kButtonMargin));
    // An empty pane's picture view follows its clip view; a picture's own
    // placement belongs to whoever shows it.
    if (ImageView_Preview->getStatus() == PreviewStatus_Empty) ImageView_Preview->resize(ClipView_Preview->size());
}

// The rules are applied directly as well as through the event filter: Qt sends no resize event
// when the size stays the same and puts it off while the widget is hidden.
void SplitScreenPane::setCellFrame(const Rect& frame, double areaHeight) {
    cellFrame_ = frame;
    FuncView_Preview->setGeometry(widgetFrame(frame, areaHeight));
    applyCellResizingRules();
}

Rect SplitScreenPane::clipFrame() const {
    return fromTopLeft(QRectF(ClipView_Preview->geometry()), ScrollView_Preview->height());
}

// The frame is worked out y up and kept, then turned into widget coordinates for the move. A
// 32-point spinner in a 512-point cell gets x 240.
void SplitScreenPane::centreSpinner() {
    const double cw = FuncView_Preview->width(), ch = FuncView_Preview->height();
    const double sw = ProgressIndicator_Waiting->width(), sh = ProgressIndicator_Waiting->height();
    rect_ProgressIndicator_Waiting = makeRect((cw - sw) * 0.5, (ch - sh) * 0.5, sw, sh);
    ProgressIndicator_Waiting->move(widgetFrame(rect_ProgressIndicator_Waiting, ch).topLeft());
}

// The height enters twice, once in the y-up frame and once in turning it back. With a cell 384
// high and a button 24 high, y is 340 and the widget's top comes out at 20.
void SplitScreenPane::placeMenuButton(double x) {
    const double ch = FuncView_Preview->height();
    const double bh = Button_Menu->height();
    const Rect f = makeRect(x, ch - kButtonMargin - bh, Button_Menu->width(), bh);
    Button_Menu->move(widgetFrame(f, ch).topLeft());
}

// The background label fills the whole cell behind the inset scroll view, so this colour is seen
// as a thin frame around the picture.
void SplitScreenPane::drawSelectedStatus() {
    QPalette p = TextField_Preview_bg->palette();
    p.setColor(QPalette::Window, isSelected_Preview ? kSelectedColor : kUnselectedColor);
    TextField_Preview_bg->setPalette(p);
    TextField_Preview_bg->update();
}

// The loss mark is only hidden, not deleted, so the next loss can show it again. Setting the empty
// status leaves a visible mark in place, since it belongs to an empty pane.
void SplitScreenPane::setStatus(int64_t status) {
    ImageView_Preview->setStatus(status);
    vars().setNStatus_Preview(status);
    if (status != PreviewStatus_Empty && lostMark_) lostMark_->hide();
}

// The label is made at the first loss and reused after that; the cell owns it as its parent.
// Position and text are set again at each loss.
void SplitScreenPane::markCameraLost() {
    if (!lostMark_) {
        lostMark_ = new QLabel(FuncView_Preview);
        lostMark_->setObjectName(QString("CameraLost_Preview%1").arg(n));
        lostMark_->setAlignment(Qt::AlignCenter);
        lostMark_->setWordWrap(true);
        lostMark_->setTextFormat(Qt::PlainText);
        lostMark_->setStyleSheet("QLabel { color: white; background: transparent; }");
        // Over the picture, under the pane's buttons, and no obstacle to the pointer.
        lostMark_->setAttribute(Qt::WA_TransparentForMouseEvents);
        lostMark_->stackUnder(Button_Menu);
    }
    placeLostMark();
    lostMark_->setText(Localized("Pane_CameraLost"));
    lostMark_->show();
}

// Asks isHidden and not isVisible, because the latter is also false while the window or another
// parent is hidden.
bool SplitScreenPane::isMarkedCameraLost() const { return lostMark_ && !lostMark_->isHidden(); }

void SplitScreenPane::setPanelCover(int width) {
    panelCover_ = std::max(0, width);
    placeLostMark();
}

// Moving the left edge keeps the right one, so the mark gets narrower and its text centres in the
// uncovered part. With the scroll view at 2, a cover of 80 starts the mark at 80 and a cover of 0
// at 2.
void SplitScreenPane::placeLostMark() {
    if (!lostMark_) return;
    QRect free = ScrollView_Preview->geometry();
    free.setLeft(std::max(free.left(), panelCover_));
    lostMark_->setGeometry(free);
}

// Drops the view's image, the one recorded and the scaled copy together, so the combined picture
// has no old one to take. It does not call setStatus; the status is left to the caller.
void SplitScreenPane::clearPicture() {
    ImageView_Preview->setImage({});
    ImageView_Preview->clear();
    nsImageSS_Preview = QImage();
    ciImageSS_DropImage_Disp = cv::Mat();
    if (traits.hidesCloseWithPicture) Button_Cancel->hide();
}

// Opens a new stream and makes all earlier numbers stale. The running flag stays false until the
// new stream's loop reports through markStreamRunning with the number returned here.
uint64_t SplitScreenPane::takeStreamNumber() {
    std::lock_guard l(streamMutex_);
    isParseHandlerRunning = false;
    return ++streamNumber_;
}

// A late report from an old loop is ignored. If a start took 1 and a stop then raised the counter
// to 2, a report with 1 changes nothing, and the next start takes 3.
void SplitScreenPane::markStreamRunning(uint64_t number) {
    std::lock_guard l(streamMutex_);
    if (number == streamNumber_) isParseHandlerRunning = true;
}

// The answer holds only for the moment of the check, as the lock is released on return and a start
// or stop may follow at once.
bool SplitScreenPane::isCurrentStream(uint64_t number) {
    std::lock_guard l(streamMutex_);
    return number == streamNumber_;
}

// Raising the number under the same lock as the flag keeps a loop that is still ending from
// marking the pane as running again.
void SplitScreenPane::streamStopped() {
    std::lock_guard l(streamMutex_);
    ++streamNumber_;
    isParseHandlerRunning = false;
}
