// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About tab: the application's name, version and copyright notice; the
// camera window's form also shows six device fields, which stay empty.

#include "settings/SettingsTab.h"

class QLabel;
class QLineEdit;

class AboutSettingViewController : public SettingsTab {
    Q_OBJECT
public:
    explicit AboutSettingViewController(QWidget* parent = nullptr)
        : AboutSettingViewController(SettingsForm::Camera, parent) {}
    AboutSettingViewController(SettingsForm form, QWidget* parent);

    void viewDidLoad();
    // "V<short version> (<build>)".
    static QString versionLine(const QString& shortVersion, const QString& bundleVersion);

    QLabel* Label_AppName = nullptr;
    QLabel* Label_AppVersion = nullptr;
    QLabel* Label_AppCopyright = nullptr;
    // Caption and empty field of each device line, in display order.
    struct DeviceLine {
        QLabel* caption;
        QLineEdit* field;
    };
    std::vector<DeviceLine> deviceLines;
};

class WBAboutSettingViewController : public AboutSettingViewController {
    Q_OBJECT
public:
    explicit WBAboutSettingViewController(QWidget* parent = nullptr)
        : AboutSettingViewController(SettingsForm::Whiteboard, parent) {}
};
