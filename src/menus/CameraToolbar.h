// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The camera toolbar beside a picture: one column of buttons (Device, Open,
// Resolution, Brightness, Backlight, Lamp, 1:1 or Fit, Focus, Freeze Video,
// a separator, Zoom In, Zoom Out, Rotate) laid out, each time it is shown,
// for what the picture shows and what its camera can do. The live view's
// toolbar and each pane's are the same class with another MenuTarget; the
// two layouts differ on purpose (the live view's Brightness and Focus rules
// look at the device type and either focus control, a pane's at the
// auto-focus control alone, and a pane lays out by what it shows).
//
// Menu buttons open their menus beside them; Focus triggers the camera's
// one-touch auto focus and opens the Focus menu.

#include <QFrame>
#include <memory>
#include <vector>

#include "app/BarButton.h"
#include "menus/MenuViewController.h"
#include "platform/Geometry.h"

namespace Ui { class CameraToolbar; }

class CameraToolbar : public MenuViewController {
    Q_OBJECT
public:
    explicit CameraToolbar(MenuTarget target, QWidget* parent = nullptr);
    ~CameraToolbar() override;

    // Opens the target's toolbar beside its anchor (the view's or pane's
    // menu button) as a pop-up; returns the toolbar.
    static CameraToolbar* open(const MenuTarget& target);

    void viewDidLoad() override;
    // Lays out for the target's picture as it is now (the live view's or the
    // pane's algorithm).
    void updateComponentsPosition();
    void updateComponentsPosition_Status();
    void setupTooltips();
    void setupTooltips_Enable();
    void setupTooltips_Disable();
    // The recording lock of Device, Resolution, Freeze Video and Rotate.
    void func_disableMenuVBtn();
    void func_enableMenuVBtn();

    // Actions.
    void Button_1by1_click();
    void Button_Fit_click();
    void Button_ZoomIn_click();
    void Button_ZoomOut_click();
    void Button_Freeze_click();
    void Button_Focus_click();
    void Button_OpenImage_click();
    // Opens the menu of a menu button beside it; the menu's pop-up.
    QWidget* openMenu(MenuWord word);
    BarButton* buttonFor(MenuWord word) const;

    // A view's frame in the design's terms (y up, inside the toolbar).
    Rect frameOf(const QWidget* view) const;
    // Every view of the column, top to bottom as laid out in the window.
    std::vector<QWidget*> columnViews() const;
    QSize sizeHint() const override;

    // Outlets.
    BarButton* Button_Device = nullptr;
    BarButton* Button_OpenImage = nullptr;
    BarButton* Button_Resolution = nullptr;
    BarButton* Button_Brightness = nullptr;
    BarButton* Button_Backlight = nullptr;
    BarButton* Button_Lamp = nullptr;
    BarButton* Button_1by1 = nullptr;
    BarButton* Button_Fit = nullptr;
    BarButton* Button_Focus = nullptr;
    BarButton* Button_Freeze = nullptr;
    QFrame* HorizontalLine = nullptr;
    QFrame* HorizontalLine_Separate = nullptr;  // the live view's name of the same separator
    BarButton* Button_Zoom = nullptr;
    BarButton* Button_ZoomIn = nullptr;
    BarButton* Button_ZoomOut = nullptr;
    BarButton* Button_Rotate = nullptr;

    // The device type of the live view's camera, copied when the view loads.
    int64_t nDeviceType = 0;

protected:
    void viewWillAppear() override;

private:
    void setFrameOriginY(QWidget* view, double y);
    void layoutForPicture();
    std::unique_ptr<Ui::CameraToolbar> ui_;
};

// Runs the one-touch auto focus of the target's camera: the network camera's
// command, the "R5N" extension-unit command, or the "R5B"/"R3B" auto-focus
// off and on again; nothing for other cameras.
void triggerOneTouchAutoFocus(const MenuTarget& target);

// The toolbar of the live view or of pane n, opened from its menu button.
inline CameraToolbar* openLiveViewToolbar(QWidget* menuButton) {
    return CameraToolbar::open(MenuTarget::liveView(menuButton));
}
inline CameraToolbar* openPaneToolbar(int pane, QWidget* menuButton) {
    return CameraToolbar::open(MenuTarget::pane(pane, menuButton));
}
