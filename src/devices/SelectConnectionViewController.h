// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The connection-type chooser: USB, Wi-Fi AP or Wi-Fi STA. A choice is
// stored as the type of the next start and announced to the mode
// controllers, which close the chooser through GlobalVar.

#include <QLabel>
#include <QMainWindow>
#include <QWidget>
#include <memory>

class BarButton;
namespace Ui { class SelectConnectionViewController; }

class SelectConnectionViewController : public QWidget {
    Q_OBJECT
public:
    explicit SelectConnectionViewController(QWidget* parent = nullptr);
    ~SelectConnectionViewController() override;
    void viewDidLoad();

    QLabel* Label_SelectConnection = nullptr;
    BarButton* Button_ConnectionUSB = nullptr;
    QLabel* ImageView_ConnectionUSB = nullptr;
    QLabel* Label_ConnectionUSB = nullptr;
    BarButton* Button_ConnectionWiFiAP = nullptr;
    QLabel* ImageView_ConnectionWiFiAP = nullptr;
    QLabel* Label_ConnectionWiFiAP = nullptr;
    BarButton* Button_ConnectionWiFiSTA = nullptr;
    QLabel* ImageView_ConnectionWiFiSTA = nullptr;
    QLabel* Label_ConnectionWiFiSTA = nullptr;

public slots:
    void Button_ConnectionUSB_click();
    void Button_ConnectionWiFiAP_click();
    void Button_ConnectionWiFiSTA_click();

private:
    static void threadFunc_Update_StartConnectionType_USB();
    static void threadFunc_Update_StartConnectionType_WifiAP();
    static void threadFunc_Update_StartConnectionType_WifiSTA();
    std::unique_ptr<Ui::SelectConnectionViewController> ui_;
};

class SelectConnectionWindowController : public QMainWindow {
    Q_OBJECT
public:
    explicit SelectConnectionWindowController(SelectConnectionViewController* content, QWidget* parent = nullptr);
    SelectConnectionViewController* contentViewController() const { return content_; }

private:
    SelectConnectionViewController* content_;
};

// A table cell with one text field, used by the general settings' device list ("SSID" column).
class SSID_TableCellView : public QWidget {
    Q_OBJECT
public:
    explicit SSID_TableCellView(QWidget* parent = nullptr);
    QLabel* TextField_SSID = nullptr;
};
