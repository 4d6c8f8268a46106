// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/CameraToolbar.h"

#include "app/SettingValues.h"
#include "ui_CameraToolbar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <thread>

#include "app/Tooltips.h"
#include "control/CameraQueue.h"
#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "devices/DeviceType.h"
#include "devices/MyVideo2.h"
#include "media/RenderChain.h"
#include "menus/DeviceMenu.h"
#include "menus/FocusMenu.h"
#include "menus/ListMenus.h"
#include "menus/ResolutionMenu.h"
#include "menus/SliderMenus.h"
#include "menus/OpenImagePanel.h"
#include "av/CaptureDevice.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/Storyboard.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"

namespace {

// The live view's menu button sits at the picture's right edge, so its menus
// open to its left; a pane's sits at its pane's top left, so they open over
// that pane rather than over the pane beside it.
Storyboard::PopoverSide popoverSideOf(const MenuTarget& t) {
    return t.isLiveView() ? Storyboard::PopoverSide::Left : Storyboard::PopoverSide::Right;
}

// The column: the first view's place, the step between buttons, and the
// separator's offsets (all in points, y up).
constexpr double kColumnTop = 383;
constexpr double kButtonStep = 36;
// Crossing the separator costs 4 + 35 = 39 points between the buttons on either side of it, three
// more than the 36 between direct neighbours. Both layouts use the same pair of offsets, so the
// live view and a pane keep the same spacing.
constexpr double kSeparatorBelowButton = 4;
constexpr double kButtonBelowSeparator = 35;
// Room left under the lowest view when the pop-up takes its size.
constexpr int kBottomMargin = 5;
// The pane's digital zoom, in tenths.
constexpr int64_t kPaneZoomMin = 10;
// Together with the lower limit this allows 1.0 to 3.0 times; one click moves the zoom by a single
// tenth.
constexpr int64_t kPaneZoomMax = 30;
// The pause of the "R5B"/"R3B" one-touch focus between off and on.
constexpr auto kAutoFocusTogglePause = std::chrono::milliseconds(200);

// These four take a missing controller as "not supported", so the layouts can ask them without
// checking the pointer first, and a USB camera with no controller simply has those buttons hidden.
bool uvcBright(const std::shared_ptr<UVCController>& c) { return c && c->brightSupported(); }
bool uvcBacklight(const std::shared_ptr<UVCController>& c) { return c && c->backlightSupported(); }
bool uvcAutoFocus(const std::shared_ptr<UVCController>& c) { return c && c->autoFocusSupported(); }
bool uvcFocus(const std::shared_ptr<UVCController>& c) { return c && c->focusSupported(); }

QString title(const char* key) { return QStringLiteral("  %1").arg(Localized(key)); }

}  // namespace

CameraToolbar::CameraToolbar(MenuTarget target, QWidget* parent)
    : MenuViewController(target, target.toolbarClosedName(), parent), ui_(std::make_unique<Ui::CameraToolbar>()) {
    // The ui_ members point to nothing usable until setupUi has run, so the copying of the button
    // pointers and the connections must stay below it.
    ui_->setupUi(this);
    setObjectName(target.isLiveView() ? QStringLiteral("MenuLiveViewViewController")
                                      : QStringLiteral("Menu%1SSViewController").arg(target.paneNumber()));
    QPalette p = palette();
    p.setColor(QPalette::Window, colorWithRGB(0xDCDEE6));
    setPalette(p);
    Button_Device = ui_->Button_Device;
    Button_OpenImage = ui_->Button_OpenImage;
    Button_Resolution = ui_->Button_Resolution;
    Button_Brightness = ui_->Button_Brightness;
    Button_Backlight = ui_->Button_Backlight;
    Button_Lamp = ui_->Button_Lamp;
    Button_1by1 = ui_->Button_1by1;
    Button_Fit = ui_->Button_Fit;
    Button_Focus = ui_->Button_Focus;
    Button_Freeze = ui_->Button_Freeze;
    HorizontalLine = ui_->HorizontalLine;
    // A second name for the same line widget: the live layout moves it under this name, the pane
    // layout under the other.
    HorizontalLine_Separate = HorizontalLine;
    Button_Zoom = ui_->Button_Zoom;
    Button_ZoomIn = ui_->Button_ZoomIn;
    Button_ZoomOut = ui_->Button_ZoomOut;
    Button_Rotate = ui_->Button_Rotate;

    // What the window layout joins to each button.
    for (MenuWord w : {MenuWord::Device, MenuWord::Resolution, MenuWord::Brightness, MenuWord::Backlight,
                       MenuWord::Lamp, MenuWord::Zoom, MenuWord::Rotate})
        connect(buttonFor(w), &BarButton::action, this, [this, w] { openMenu(w); });
    connect(Button_1by1, &BarButton::action, this, &CameraToolbar::Button_1by1_click);
    connect(Button_Fit, &BarButton::action, this, &CameraToolbar::Button_Fit_click);
    connect(Button_ZoomIn, &BarButton::action, this, &CameraToolbar::Button_ZoomIn_click);
    connect(Button_ZoomOut, &BarButton::action, this, &CameraToolbar::Button_ZoomOut_click);
    connect(Button_Freeze, &BarButton::action, this, &CameraToolbar::Button_Freeze_click);
    // Focus does two things on one click, which is why it is missing from the loop above: it
    // starts the one-touch auto focus, then opens the focus menu. The focus command only goes into
    // the camera's queue, so the menu opens without waiting for the camera.
    connect(Button_Focus, &BarButton::action, this, [this] {
        Button_Focus_click();
        openMenu(MenuWord::Focus);
    });
    connect(Button_OpenImage, &BarButton::action, this, &CameraToolbar::Button_OpenImage_click);
}

// Defined here, where ui_CameraToolbar.h is included, because deleting the object held by the
// unique_ptr needs its complete type.
CameraToolbar::~CameraToolbar() = default;

CameraToolbar* CameraToolbar::open(const MenuTarget& target) {
    auto* toolbar = new CameraToolbar(target);
    // Has to come before the first layout: it sets nDeviceType, by which the live view decides
    // which camera controls to show. The layout in turn decides the height that sizeHint reports
    // to the pop-up.
    toolbar->viewDidLoad();
    // Laid out before the pop-up takes its size; appearing lays it out again.
    toolbar->layoutForPicture();
    Storyboard::presentPopover(toolbar, target.anchor(), popoverSideOf(target));
    return toolbar;
}

void CameraToolbar::viewDidLoad() {
    struct Row {
        BarButton* button;
        const char* key;
        bool selectable;
    };
    // The selectable ones open a menu or, like Freeze, hold an on/off state. The others act once
    // per click and have no state to show.
    const Row rows[] = {
        {Button_Device, "Device", true},       {Button_OpenImage, "Open", false},
        {Button_Resolution, "Resolution", true}, {Button_Brightness, "Brightness", true},
        {Button_Backlight, "Backlight", true},  {Button_Lamp, "Lamp", true},
        {Button_1by1, "1:1", false},           {Button_Fit, "Fit", false},
        {Button_Focus, "Focus", true},         {Button_Freeze, "Freeze Video", true},
        {Button_Zoom, "Zoom", true},           {Button_ZoomIn, "Zoom In", false},
        {Button_ZoomOut, "Zoom Out", false},   {Button_Rotate, "Rotate", true},
    };
    for (const Row& r : rows) {
        r.button->setTitle(title(r.key));
        r.button->setCanSelected(r.selectable);
        r.button->setHasBorder(false);
        r.button->setEnabled(true);
    }
    // Read once for the life of the toolbar, with no camera counting as DeviceType_Supported. A
    // pane does not use this field; its layout asks for the type afresh each time.
    if (target().isLiveView()) {
        const auto video = gv().mySelectedVideo_LiveView();
        nDeviceType = video ? video->nDeviceType : DeviceType_Supported;
    }
}

void CameraToolbar::viewWillAppear() {
    auto& g = gv();
    const MenuTarget& t = target();
    // The buttons of the camera's controls come once the camera told which it has.
    if (whenUsbControlsRead([this] { layoutForPicture(); })) layoutForPicture();
    setupTooltips();
    // The toolbar returns a button to normal when its menu closes.
    const MenuWord words[] = {MenuWord::Device, MenuWord::Resolution, MenuWord::Brightness, MenuWord::Backlight,
                              MenuWord::Lamp,   MenuWord::Focus,      MenuWord::Zoom,       MenuWord::Rotate};
    for (MenuWord w : words) {
        // A pane has no zoom menu (openMenu returns nullptr for it), so there is no closing to
        // wait for.
        if (w == MenuWord::Zoom && !t.isLiveView()) continue;
        // The live view's Device menu needs its own handler, since its closing may also end the
        // toolbar. The continue keeps the general handler from being registered for the same name
        // as well.
        if (w == MenuWord::Device && t.isLiveView()) {
            observe(t.closeName(w), [this] {
                Button_Device->setButtonState(0);
                // Another camera was picked: the buttons no longer fit it.
                if (gv().isMENULiveView_DeviceChanged()) {
                    // Cleared before closing so that one pick closes one toolbar. Left set, it
                    // would also close the next toolbar as soon as its Device menu closes, even
                    // with no new camera picked.
                    gv().setIsMENULiveView_DeviceChanged(false);
                    closeWindow();
                }
            });
            continue;
        }
        observe(t.closeName(w), [this, w] { buttonFor(w)->setButtonState(0); });
    }
    if (t.isLiveView()) {
        observe("event_disableMenuVBtn", [this] { func_disableMenuVBtn(); });
        observe("event_enableMenuVBtn", [this] { func_enableMenuVBtn(); });
        NotificationCenter::defaultCenter().post("event_deselectingObj");
    }
    if (t.recordingLocks())
        func_disableMenuVBtn();
    else
        func_enableMenuVBtn();
    // Must follow the lock step above, because func_enableMenuVBtn switches Button_Resolution on
    // and this rule needs the last word. With nFuncExpandSelected at 2, three thumbnails in the
    // list and no recording, Resolution is first enabled and then disabled here; with an empty
    // list it stays enabled.
    if (t.isLiveView()) {
        // Stop motion: frames of one size, and no Fit while the onion skin lies over the picture.
        if (g.nFuncExpandSelected() == 2) {
            Button_Resolution->setEnabled(g.countOfStopMotionThumbList() == 0 && !g.isVideoRecording());
            Button_Fit->setEnabled(false);
        } else {
            Button_Resolution->setEnabled(!g.isVideoRecording());
            Button_Fit->setEnabled(true);
        }
    }
}

void CameraToolbar::layoutForPicture() {
    if (target().isLiveView())
        updateComponentsPosition();
    else
        updateComponentsPosition_Status();
}

// ---- geometry -----------------------------------------------------------------------

Rect CameraToolbar::frameOf(const QWidget* view) const { return fromTopLeft(QRectF(view->geometry()), height()); }

// The y given is the view's bottom edge measured up from the toolbar's bottom, while Qt counts
// down from the top, so the frame is converted, changed and converted back with the current
// height. In a toolbar 420 high, a view 30 high placed at y 383 gets the Qt top 420 - 383 - 30 =
// 7.
void CameraToolbar::setFrameOriginY(QWidget* view, double y) {
    Rect r = frameOf(view);
    r.origin.y = y;
    view->setGeometry(toTopLeft(r, height()).toRect());
}

// A view added to the column must be listed here too: sizeHint measures only these, and the pane
// layout hides only these before it shows its own choice. One left out could stay visible over the
// others or be cut off at the bottom.
std::vector<QWidget*> CameraToolbar::columnViews() const {
    return {Button_Device, Button_OpenImage, Button_Resolution, Button_Brightness, Button_Backlight,
            Button_Lamp,   Button_1by1,      Button_Fit,        Button_Focus,      Button_Freeze,
            HorizontalLine, Button_Zoom,     Button_ZoomIn,     Button_ZoomOut,    Button_Rotate};
}

QSize CameraToolbar::sizeHint() const {
    double lowest = height();
    // Tests isHidden rather than isVisible, because the size is asked for before the toolbar is on
    // screen, when isVisible is false for every child. If the lowest shown view ends at y 20 in a
    // toolbar 420 high, the result is 400 + 5 = 405; it is never more than the present height, and
    // with no view shown it is just the margin.
    for (QWidget* v : columnViews())
        if (!v->isHidden()) lowest = std::min(lowest, frameOf(v).minY());
    const int h = std::min(height(), int(height() - lowest) + kBottomMargin);
    return QSize(width(), h);
}

// The live view: a running y from below Resolution, 36 down for each shown button.
void CameraToolbar::updateComponentsPosition() {
    auto& g = gv();
    const bool usb = !target().isNetworkConnection();
    const bool net = !usb;
    const auto video = g.mySelectedVideo_LiveView();
    const auto uvc = g.uvcSelectedVideo_LiveView();
    // For the other device types the controller is not asked, and Brightness, Backlight and Focus
    // stay hidden over USB. A network camera passes by this test.
    const bool typeWithControls = nDeviceType == DeviceType_Supported || nDeviceType == DeviceType_Other;

    Button_OpenImage->setHidden(true);
    setFrameOriginY(Button_Device, 383);
    Button_Device->setHidden(false);
    setFrameOriginY(Button_Resolution, 347);
    Button_Resolution->setHidden(false);

    const bool bright = net || (typeWithControls && uvcBright(uvc));
    setFrameOriginY(Button_Brightness, 311);
    Button_Brightness->setHidden(!bright);
    // 311 is the third place, 383 - 2 x 36. A hidden Brightness gives it up, so the next shown
    // button moves there; the hidden one still gets a position but takes no room.
    double y = bright ? 275 : 311;

    // Unlike Brightness, Lamp and Focus, this one is not offered for a network camera.
    const bool backlight = usb && typeWithControls && uvcBacklight(uvc);
    setFrameOriginY(Button_Backlight, y);
    Button_Backlight->setHidden(!backlight);
    if (backlight) y -= kButtonStep;

    // Narrower than the tests above: over USB, DeviceType_Other is not enough, and the lamp flag
    // comes from the camera's own record rather than from the controller.
    const bool lamp = net || (nDeviceType == DeviceType_Supported && video && video->isSupportEU_Lamp);
    setFrameOriginY(Button_Lamp, y);
    Button_Lamp->setHidden(!lamp);
    if (lamp) y -= kButtonStep;

    // The two share one place and exactly one is shown. The visible one names the scale in force,
    // not the one a click leads to: at 1:1 the 1:1 button shows, and clicking it asks for Fit.
    setFrameOriginY(Button_1by1, y);
    setFrameOriginY(Button_Fit, y);
    const bool oneByOne = g.nPreviewStatus_LiveView() == PreviewScale_1x1;
    Button_1by1->setHidden(!oneByOne);
    Button_Fit->setHidden(oneByOne);
    y -= kButtonStep;

    // Either kind of focus control is enough here, whereas a USB pane shows Focus only when auto
    // focus is supported.
    const bool focus = net || (typeWithControls && (uvcAutoFocus(uvc) || uvcFocus(uvc)));
    setFrameOriginY(Button_Focus, y);
    Button_Focus->setHidden(!focus);
    if (focus) y -= kButtonStep;

    setFrameOriginY(Button_Freeze, y);
    Button_Freeze->setHidden(false);
    // State 3 is the pressed look, and Button_Freeze_click reads the same number back as "frozen";
    // both places have to agree on it.
    Button_Freeze->setButtonState(g.isEnable_FreezeLiveVideo_LiveView() ? 3 : 0);
    y -= kSeparatorBelowButton;

    setFrameOriginY(HorizontalLine_Separate, y);
    HorizontalLine_Separate->setHidden(false);
    y -= kButtonBelowSeparator;

    setFrameOriginY(Button_ZoomIn, y);
    Button_ZoomIn->setHidden(false);
    y -= kButtonStep;
    setFrameOriginY(Button_ZoomOut, y);
    Button_ZoomOut->setHidden(false);
    // The single Zoom button is not shown by either layout; Zoom In and Zoom Out stand in its
    // place.
    Button_Zoom->setHidden(true);
    y -= kButtonStep;
    setFrameOriginY(Button_Rotate, y);
    Button_Rotate->setHidden(false);
}

// A pane: by what it shows; each shown view takes the next place from the top.
void CameraToolbar::updateComponentsPosition_Status() {
    const MenuTarget& t = target();
    const int64_t status = t.paneStatus();
    if (t.paneNumber() == 1) SysLogf("< Menu1SS: nStatus_Preview1 is %ld >", long(status));
    // Everything is hidden first, so each branch below only names what it shows and nothing is
    // left over from a layout made for another status.
    for (QWidget* v : columnViews()) v->setHidden(true);
    BarButton* scaleButton = t.scale() == PreviewScale_Fit ? Button_Fit : Button_1by1;

    // An image file has no camera controls: only the scale button at 383 and the line at 379 are
    // left.
    if (status == kPaneStatusImage) {
        scaleButton->setHidden(false);
        setFrameOriginY(scaleButton, kColumnTop);
        HorizontalLine->setHidden(false);
        setFrameOriginY(HorizontalLine, kColumnTop - kSeparatorBelowButton);
        return;
    }
    // With neither an image nor a stream there is nothing to adjust, so the pane offers only ways
    // to get a picture: Device at 383 and, if the target allows it, Open at 347.
    if (status != kPaneStatusStreaming) {
        Button_Device->setHidden(false);
        Button_Device->setEnabled(true);
        setFrameOriginY(Button_Device, kColumnTop);
        if (t.offersOpen()) {
            Button_OpenImage->setHidden(false);
            Button_OpenImage->setEnabled(true);
            setFrameOriginY(Button_OpenImage, kColumnTop - kButtonStep);
        }
        return;
    }

    const bool usb = !t.isNetworkConnection();
    // Both stay null for a network camera. The table below tests usb before it relies on them, and
    // a USB pane without a camera record counts as DeviceType_Supported but gets no lamp.
    const auto video = usb ? t.video() : nullptr;
    const auto uvc = usb ? t.uvc() : nullptr;
    const int64_t type = video ? video->nDeviceType : DeviceType_Supported;
    const bool apple = type == DeviceType_AppleCamera;
    bool focus = true;
    // A network camera keeps Focus shown. An Apple camera is asked through its capture device,
    // since its support does not come from the controller; without a device the button is hidden.
    if (usb)
        focus = apple ? (video && video->device && video->device->isFocusModeSupported(kFocusModeAutoFocus))
                      : uvcAutoFocus(uvc);
    struct Entry {
        QWidget* view;
        bool shown;
    };
    const Entry column[] = {
        {Button_Device, true},
        {Button_Resolution, true},
        {Button_Brightness, !usb || (!apple && uvcBright(uvc))},
        {Button_Backlight, usb && !apple && uvcBacklight(uvc)},
        {Button_Lamp, !usb || (type == DeviceType_Supported && video && video->isSupportEU_Lamp)},
        {scaleButton, true},
        {Button_Focus, focus},
        {Button_Freeze, true},
        {HorizontalLine, true},
        {Button_ZoomIn, true},
        {Button_ZoomOut, true},
        {Button_Rotate, true},
    };
    double y = kColumnTop;
    const QWidget* above = nullptr;
    for (const Entry& e : column) {
        if (!e.shown) continue;
        // The gap depends on the pair: onto the line, off the line, or button to button. The first
        // shown view has nothing above it and stays at the top, and since above moves on only for
        // shown entries, a hidden one leaves no hole.
        if (above) {
            if (e.view == HorizontalLine)
                y -= kSeparatorBelowButton;
            else if (above == HorizontalLine)
                y -= kButtonBelowSeparator;
            else
                y -= kButtonStep;
        }
        e.view->setHidden(false);
        setFrameOriginY(e.view, y);
        above = e.view;
    }
    Button_Freeze->setButtonState(t.freeze() ? 3 : 0);
}

void CameraToolbar::setupTooltips() {
    if (setting::showsTooltips())
        setupTooltips_Enable();
    else
        setupTooltips_Disable();
}

namespace {
// The button is kept as a pointer to member, so one constant table serves every toolbar and is
// applied to the current one with this->*. Button_OpenImage has no row and therefore gets neither
// a tooltip nor a name from here.
struct TooltipRow {
    BarButton* CameraToolbar::*button;
    const char* key;
    bool liveOnly;
};
const TooltipRow kTooltips[] = {
    {&CameraToolbar::Button_Device, "Tooltip_Device", false},
    {&CameraToolbar::Button_Resolution, "Tooltip_Resolution", false},
    {&CameraToolbar::Button_Brightness, "Tooltip_Brightness", false},
    {&CameraToolbar::Button_Backlight, "Tooltip_Backlight", false},
    {&CameraToolbar::Button_Lamp, "Tooltip_Lamp", false},
    {&CameraToolbar::Button_1by1, "Tooltip_1by1", false},
    {&CameraToolbar::Button_Fit, "Tooltip_Fit", false},
    {&CameraToolbar::Button_Focus, "Tooltip_Focus", false},
    {&CameraToolbar::Button_Freeze, "Tooltip_Freeze", false},
    {&CameraToolbar::Button_Zoom, "Tooltip_Zoom", true},
    {&CameraToolbar::Button_ZoomIn, "Tooltip_ZoomIn", false},
    {&CameraToolbar::Button_ZoomOut, "Tooltip_ZoomOut", false},
    {&CameraToolbar::Button_Rotate, "Tooltip_Rotate", false},
};
}  // namespace

void CameraToolbar::setupTooltips_Enable() {
    for (const TooltipRow& r : kTooltips)
        if (!r.liveOnly || target().isLiveView()) {
            (this->*r.button)->setToolTip(Localized(r.key));
            nameIconButton(this->*r.button, r.key);
        }
}

void CameraToolbar::setupTooltips_Disable() {
    for (const TooltipRow& r : kTooltips)
        if (!r.liveOnly || target().isLiveView()) {
            (this->*r.button)->setToolTip(QString());
            // The name is given here as well, so switching tooltips off removes only the tip text
            // and not the name of the icon button.
            nameIconButton(this->*r.button, r.key);
        }
}

void CameraToolbar::func_disableMenuVBtn() {
    // The list must match the one in func_enableMenuVBtn, or a button would stay locked after the
    // release. Brightness, lamp, focus and the zoom buttons are left alone and can still be used
    // while these four are locked.
    for (BarButton* b : {Button_Device, Button_Resolution, Button_Freeze, Button_Rotate}) b->setEnabled(false);
}

void CameraToolbar::func_enableMenuVBtn() {
    for (BarButton* b : {Button_Device, Button_Resolution, Button_Freeze, Button_Rotate}) b->setEnabled(true);
}

// ---- actions ------------------------------------------------------------------------------

void CameraToolbar::Button_1by1_click() {
    // The buttons are swapped here at once, without waiting for the picture to change or for
    // another layout; the notification then asks for the opposite scale.
    Button_1by1->setHidden(true);
    Button_Fit->setHidden(false);
    NotificationCenter::defaultCenter().post(target().fitName());
}

void CameraToolbar::Button_Fit_click() {
    Button_Fit->setHidden(true);
    Button_1by1->setHidden(false);
    NotificationCenter::defaultCenter().post(target().oneByOneName());
}

void CameraToolbar::Button_ZoomIn_click() {
    if (target().isLiveView()) {
        NotificationCenter::defaultCenter().post("event_MenuV_ZoomIn");
        return;
    }
    const int64_t z = target().paneZoom();
    // Kept within the range at the upper end: 29 becomes 30, 30 stays 30, and a larger stored
    // value is brought back to 30. The live view has no such limit here; it only gets the
    // notification.
    target().setPaneZoom(z < kPaneZoomMax ? z + 1 : kPaneZoomMax);
}

void CameraToolbar::Button_ZoomOut_click() {
    if (target().isLiveView()) {
        NotificationCenter::defaultCenter().post("event_MenuV_ZoomOut");
        return;
    }
    const int64_t z = target().paneZoom();
    // The mirror of zooming in: 11 becomes 10, and 10 or less gives 10, so the picture is never
    // made smaller than its unzoomed size.
    target().setPaneZoom(z > kPaneZoomMin ? z - 1 : kPaneZoomMin);
}

void CameraToolbar::Button_Freeze_click() {
    // The state is not flipped here: whatever the button holds when its action arrives is taken as
    // the wanted state, so 3 sends "1" to the live view or true to the pane.
    const bool frozen = Button_Freeze->buttonState() == 3;
    if (target().isLiveView())
        NotificationCenter::defaultCenter().post("event_MenuV_Freeze", frozen ? "1" : "0");
    else
        target().setFreeze(frozen);
}

void CameraToolbar::Button_Focus_click() { triggerOneTouchAutoFocus(target()); }

void CameraToolbar::Button_OpenImage_click() {
    if (!target().offersOpen()) return;
    // The panel belongs to the pane's window; the pop-up goes away first.
    const MenuTarget t = target();
    closeWindow();
    // The timer is tied to the application and not to this toolbar, which may be gone by the time
    // it fires; a timer bound to a deleted object would not run. For the same reason the lambda
    // holds its own copy of the target.
    QTimer::singleShot(0, QCoreApplication::instance(), [t] { openImageForPane(t); });
}

BarButton* CameraToolbar::buttonFor(MenuWord word) const {
    switch (word) {
    case MenuWord::Device: return Button_Device;
    case MenuWord::Resolution: return Button_Resolution;
    case MenuWord::Brightness: return Button_Brightness;
    case MenuWord::Backlight: return Button_Backlight;
    case MenuWord::Lamp: return Button_Lamp;
    case MenuWord::Focus: return Button_Focus;
    case MenuWord::Zoom: return Button_Zoom;
    case MenuWord::Rotate: return Button_Rotate;
    }
    // Reached only by a word without a case. Callers use the result unchecked, so a new MenuWord
    // needs its button here before it is connected or observed.
    return nullptr;
}

QWidget* CameraToolbar::openMenu(MenuWord word) {
    const MenuTarget& t = target();
    MenuViewController* menu = nullptr;
    switch (word) {
    case MenuWord::Device: menu = new DeviceMenu(t); break;
    case MenuWord::Resolution: menu = new ResolutionMenu(t); break;
    case MenuWord::Brightness: menu = new SliderMenu(t, SliderMenu::Property::Brightness); break;
    case MenuWord::Backlight: menu = new SliderMenu(t, SliderMenu::Property::Backlight); break;
    case MenuWord::Lamp: menu = new LampMenu(t); break;
    case MenuWord::Focus: menu = new FocusMenu(t); break;
    case MenuWord::Zoom:
        if (!t.isLiveView()) return nullptr;
        menu = new ZoomMenu(t);
        break;
    case MenuWord::Rotate: menu = new RotateMenu(t); break;
    }
    // Same order as in open: the menu is loaded first and presented after. A new MenuWord also
    // needs a case above, as menu would still be null here.
    menu->viewDidLoad();
    return Storyboard::presentPopover(menu, buttonFor(word), popoverSideOf(target()));
}

// ---- one-touch auto focus ------------------------------------------------------------------

// The camera's answer is waited for on its queue, never on the main thread.
void triggerOneTouchAutoFocus(const MenuTarget& t) {
    CameraQueue& queue = CameraQueue::of(t.paneNumber());
    if (t.isNetworkConnection()) {
        // The function ends here for a network camera even when there is no connection object, so
        // the USB commands below are not tried for it.
        if (auto com = t.com()) queue.send([com] { com->SetOneTouchAF(1); });
        return;
    }
    const auto video = t.video();
    // The live view asks the camera only when its model has the command.
    if (t.isLiveView() && !(video && video->isSupportEU_OneButtonAF)) return;
    // Without a camera record the family is empty, matches neither branch below, and nothing is
    // sent.
    const QString family = video ? video->strEU_Class : QString();
    const auto uvc = t.uvc();
    const bool live = t.isLiveView();
    if (family == QLatin1String("R5N")) {
        // The controller is captured by value, so the job does not depend on the toolbar still
        // being open when its turn comes. A missing controller is logged as -1.
        queue.send([uvc, live] {
            const int result = uvc ? uvc->set_R5N_OneButtonAF(1) : -1;
            if (live)
                SysLogf("<* One Button AF return:%d *>", result);
            else
                SysLogf("< One Button AF: %d >", result);
        });
    } else if (family == QLatin1String("R5B") || family == QLatin1String("R3B")) {
        // Both values are read before the switching, so the log shows the state the camera was in
        // beforehand. The null check comes after the log line, which is why a missing controller
        // is still logged, as 0 and 0.
        queue.send([uvc, live] {
            const int supported = uvc && uvc->autoFocusSupported() ? 1 : 0;
            const int on = uvc && uvc->autoFocus() ? 1 : 0;
            if (live)
                SysLogf("<* AF support:%d, AF:%dc *>", supported, on);
            else
                SysLogf("< AF support: %d, AF: %d >", supported, on);
            if (!uvc) return;
            uvc->setAutoFocus(false);
            // The pause sits between off and on and holds up the queue's job, not the main thread.
            // Auto focus ends up switched on, even if it was off before the click.
            std::this_thread::sleep_for(kAutoFocusTogglePause);
            uvc->setAutoFocus(true);
        });
    }
}
