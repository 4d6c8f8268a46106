// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/AboutSettingTab.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/AppIdentity.h"
#include "platform/Localized.h"

#ifndef OVERHEAD_COPYRIGHT
// Builds the About tab from plain-text labels and, on the camera form, rows of a caption and a
// read-only field. The constructor creates the widgets and then calls viewDidLoad, which writes
// the texts. It walks deviceLines to do so, and that list stays empty on the whiteboard form.
#define OVERHEAD_COPYRIGHT "Copyright (c) 2026 the Overhead developers"
#endif

namespace {
// Runs in parallel with kDeviceOutlets: entry i here is the caption's translation key, entry i
// there the suffix of the widget names. Keep both the same length and order, as the loop counts
// this one.
const char* const kDeviceKeys[] = {"Device Name", "Device ID", "Serial Number",
                                   "Resolution",  "Firmware Version", "Power Line Frequency"};
const char* const kDeviceOutlets[] = {"DeviceName", "DeviceID", "SerialNumber",
                                      "Resolution", "FirmwareVersion", "PowerLineFrequency"};
QLabel* plainLabel(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}
}  // namespace

AboutSettingViewController::AboutSettingViewController(SettingsForm form, QWidget* parent)
    : SettingsTab(QStringLiteral("About"), form, parent) {
    setObjectName(isWhiteboardForm() ? "WBAboutSettingViewController" : "AboutSettingViewController");
    auto* layout = new QVBoxLayout(this);
    Label_AppName = plainLabel("Label_AppName", this);
    Label_AppVersion = plainLabel("Label_AppVersion", this);
    Label_AppCopyright = plainLabel("Label_AppCopyright", this);
    for (QLabel* l : {Label_AppName, Label_AppVersion, Label_AppCopyright}) {
        l->setAlignment(Qt::AlignHCenter);
        layout->addWidget(l);
    }
    if (!isWhiteboardForm()) {
        // Hides the constructor parameter of the same name until the block ends.
        auto* form = new QFormLayout;
        for (size_t i = 0; i < std::size(kDeviceKeys); ++i) {
            auto* c = plainLabel(QStringLiteral("Label_") + kDeviceOutlets[i], this);
            auto* f = new QLineEdit(this);
            f->setObjectName(QStringLiteral("TextField_") + kDeviceOutlets[i]);
            f->setReadOnly(true);
            form->addRow(c, f);
            // Pushed in the order of kDeviceKeys, because viewDidLoad finds the caption's key by
            // the same index.
            deviceLines.push_back({c, f});
        }
        layout->addLayout(form);
    }
    layout->addStretch(1);
    // Comes last, since viewDidLoad uses the labels without a null check.
    viewDidLoad();
}

QString AboutSettingViewController::versionLine(const QString& shortVersion, const QString& bundleVersion) {
    // Both markers are replaced in one pass: "1.2" and "34" give "V1.2 (34)".
    return QStringLiteral("V%1 (%2)").arg(shortVersion, bundleVersion);
}

void AboutSettingViewController::viewDidLoad() {
    // The application's own values, fixed when it is built.
    Label_AppName->setText(applicationName());
    Label_AppVersion->setText(versionLine(applicationVersion(), applicationBuildNumber()));
    // QStringLiteral takes a literal, so a build that defines OVERHEAD_COPYRIGHT itself must give
    // a quoted string.
    Label_AppCopyright->setText(QStringLiteral(OVERHEAD_COPYRIGHT));
    for (size_t i = 0; i < deviceLines.size(); ++i) {
        deviceLines[i].caption->setText(QStringLiteral("%1 : ").arg(Localized(kDeviceKeys[i])));
        deviceLines[i].field->setText(QString());
    }
}
