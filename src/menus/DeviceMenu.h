// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device menu: the cameras of the connection type in a pop-up button,
// and the power-line frequency on two radio buttons. A pick writes the new
// choice into the shared state and posts the change; the live view or the
// split screen switches the camera. A station-mode camera goes through the
// login sheet first, on a login thread that puts the old choice back when
// the login fails.

#include <QPointer>
#include <QString>

#include <memory>

#include "app/GlobalVar.h"
#include "menus/MenuViewController.h"

class QComboBox;
class QLabel;
class QRadioButton;
class MyVideoFormat2;
class MyWiFiDevice2;
class SettingsStore;
namespace Ui { class DeviceMenu; }

class DeviceMenu : public MenuViewController {
    Q_OBJECT
public:
    explicit DeviceMenu(MenuTarget target, QWidget* parent = nullptr);
    ~DeviceMenu() override;

    void viewDidLoad() override;
    void PopUpButton_Device_click();
    void RadioButton_50Hz_click();
    void RadioButton_60Hz_click();
    void func_Update_PopUPButton_Device_forGlobalVarSelectedIndex();

    // The format a newly chosen camera starts with: the first format of the
    // camera's default size, else the largest (a format replaces the
    // candidate when it is wider, or else taller). Index -1 when none.
    struct FormatChoice {
        int64_t index = -1;
        bool matchedDefault = false;
    };
    static FormatChoice chooseFormat(const ListOf<MyVideoFormat2>& formats, int32_t defaultWidth,
                                     int32_t defaultHeight);

    // Whether a pane's station-mode pick needs the login sheet.
    struct LoginFacts {
        bool autoConnect = false;   // "Wi-Fi Auto Connection" ticked
        bool shownElsewhere = false;
        bool recordMatches = false;  // a remembered login of the camera with its current account
        bool factoryAccount = false;  // no remembered login, the camera still on its factory account
    };
    static bool paneLoginNeedsSheet(const LoginFacts& facts);
    static LoginFacts paneLoginFacts(int pane, const std::shared_ptr<MyWiFiDevice2>& camera);
    // Whether another pane of the layout has the same network choice as pane n.
    static bool isShownElsewhere(int pane, int64_t splitMode);

    // Outlets.
    QComboBox* PopUpButton_Device = nullptr;
    QLabel* Label_PowerLineFrequency = nullptr;
    QRadioButton* RadioButton_50Hz = nullptr;
    QRadioButton* RadioButton_60Hz = nullptr;

    int64_t nOriginalSelectedDeviceIndex = 0;
    int64_t nDeviceType = 0;  // the live view's camera

protected:
    void viewWillAppear() override;

private:
    void fillPopUp();
    void fillPowerLine();
    void tickPowerLine(int64_t value);
    void pickInLiveView(int64_t s);
    void pickInPane(int64_t s);
    void powerLineClicked(QRadioButton* clicked, QRadioButton* other, int64_t value);
    void startLoginThread();
    std::unique_ptr<Ui::DeviceMenu> ui_;
};

// The login thread's body; public for the thread only.
void threadFunc_STALogin(QPointer<DeviceMenu> menu, MenuTarget target, int64_t originalChoice);
