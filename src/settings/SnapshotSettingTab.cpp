// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SnapshotSettingTab.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/GlobalVar.h"
#include "app/SettingValues.h"
#include "platform/StringUtil.h"
#include "settings/StopMotionSettingTab.h"

namespace {
// Builds the tabs that hold file settings: a shared base lays out format, quality and naming
// controls and binds them to setting paths, and the snapshot and stop-motion tabs add what
// differs. A derived constructor first adds its rows and then calls loadRows. The whiteboard's
// snapshot tab has one more rule, which enables quality according to the stored format and is
// applied again after loading, after a format change and after a reset.
constexpr int kBMPRow = 1;
// Rows of the format list, compared with the stored setting. They depend on the list's order,
// which is why a format is hidden and not removed.
constexpr long long kPNG = 2, kTIFF = 3;

// The box is returned without entries; the object name is how it can be found in the widget tree.
QComboBox* popUp(const char* name, QWidget* parent) {
    auto* p = new QComboBox(parent);
    p->setObjectName(name);
    return p;
}
}  // namespace

// Creates and arranges the controls only; no setting is bound until the derived class calls
// addFileRows.
FileSettingsTab::FileSettingsTab(const QString& group, const char* qualityCaption, SettingsForm form, QWidget* parent)
    : SettingsTab(group, form, parent) {
    // The caption also selects the object names, so it must be exactly "Video Quality" for the
    // quality controls to get their movie names.
    const bool movie = QLatin1String(qualityCaption) == QLatin1String("Video Quality");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    Label_OutputFormat = caption("Output Format", this);
    Label_OutputFormat->setObjectName("Label_OutputFormat");
    PopUpButton_OutputFormat = popUp("PopUpButton_OutputFormat", this);
    Label_Quality = caption(qualityCaption, this);
    Label_Quality->setObjectName(movie ? "Label_VideoQuality" : "Label_Quality");
    PopUpButton_Quality = popUp(movie ? "PopUpButton_VideoQuality" : "PopUpButton_Quality", this);
    top->addRow(Label_OutputFormat, PopUpButton_OutputFormat);
    top->addRow(Label_Quality, PopUpButton_Quality);
    layout->addLayout(top);
    // An empty holder between quality and file naming that a derived tab fills through middle().
    // Its zero margins keep added controls in line with the rest.
    middle_ = new QWidget(this);
    new QVBoxLayout(middle_);
    middle_->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(middle_);
    Label_FileNameSettings = caption("File Name Settings", this);
    Label_FileNameSettings->setObjectName("Label_FileNameSettings");
    layout->addWidget(Label_FileNameSettings);
    auto* names = new QFormLayout;
    Label_Prefix = caption("Prefix", this);
    Label_Prefix->setObjectName("Label_Prefix");
    TextField_Prefix = new QLineEdit(this);
    TextField_Prefix->setObjectName("TextField_Prefix");
    Label_NamedBy = caption("Named By", this);
    Label_NamedBy->setObjectName("Label_NamedBy");
    PopUpButton_NamedBy = popUp("PopUpButton_NamedBy", this);
    names->addRow(Label_Prefix, TextField_Prefix);
    names->addRow(Label_NamedBy, PopUpButton_NamedBy);
    layout->addLayout(names);
    // Takes up the spare height, so the rows stay together at the top.
    layout->addStretch(1);
}

// Binds each control to a path of keys below the tab's group: group "Snapshot" with key "Quality"
// gives Settings, Snapshot, Quality. The callback runs during this call, after quality and before
// prefix, and may be empty.
void FileSettingsTab::addFileRows(const QString& qualityKey, const std::function<void()>& between) {
    addPopUp({"Settings", group(), "OutputFormat"}, PopUpButton_OutputFormat);
    addPopUp({"Settings", group(), qualityKey}, PopUpButton_Quality);
    if (between) between();
    addText({"Settings", group(), "FileNameSettings", "Prefix"}, TextField_Prefix);
    addPopUp({"Settings", group(), "FileNameSettings", "NamedBy"}, PopUpButton_NamedBy);
}

// Serves both forms. On the whiteboard the two radio buttons are never created and their pointers
// stay null, so code using them must check the form or the pointer.
SnapshotSettingViewController::SnapshotSettingViewController(SettingsForm form, QWidget* parent)
    : FileSettingsTab(QStringLiteral("Snapshot"), "Quality", form, parent) {
    setObjectName(isWhiteboardForm() ? "WBSnapshotSettingViewController" : "SnapshotSettingViewController");
    addFileRows(QStringLiteral("Quality"), [this] {
        if (isWhiteboardForm()) return;  // the whiteboard's snapshots have no annotation choice
        RadioButton_CaptureWithAnnotations = new QRadioButton(text("Capture with annotations"), middle());
        RadioButton_CaptureWithAnnotations->setObjectName("RadioButton_CaptureWithAnnotations");
        RadioButton_CaptureWithoutAnnotations = new QRadioButton(text("Capture without annotations"), middle());
        RadioButton_CaptureWithoutAnnotations->setObjectName("RadioButton_CaptureWithoutAnnotations");
        middle()->layout()->addWidget(RadioButton_CaptureWithAnnotations);
        middle()->layout()->addWidget(RadioButton_CaptureWithoutAnnotations);
        addRadioPair({"Settings", "Snapshot", "Annotations"}, RadioButton_CaptureWithAnnotations,
                     RadioButton_CaptureWithoutAnnotations);
    });
    // Comes after every row has been added, and before the code below, which needs the format list
    // to have its entries.
    loadRows();
    if (isWhiteboardForm()) {
        // BMP stays in the list, hidden, so the rows keep their meaning in both windows.
        if (auto* v = qobject_cast<QListView*>(PopUpButton_OutputFormat->view()); v && PopUpButton_OutputFormat->count() > kBMPRow)
            v->setRowHidden(kBMPRow, true);
        // Loading is followed by an explicit check, so the quality box matches the stored format
        // from the start.
        applyQualityRule();
    }
}

// Reads the stored setting and not the box, so it must run after a new format has been stored.
// Rows 2 and 3 disable quality; rows 0 and 1 leave it enabled.
void SnapshotSettingViewController::applyQualityRule() {
    if (!isWhiteboardForm()) return;
    const long long format = rowOf(gv().strSnapshotSetting_OutputFormat());
    PopUpButton_Quality->setEnabled(format != kPNG && format != kTIFF);
}

// Quality depends on the format alone, so changes to other rows are ignored.
void SnapshotSettingViewController::rowStored(const Row& row) {
    if (row.popUp == PopUpButton_OutputFormat) applyQualityRule();
}

void SnapshotSettingViewController::updateUI_SetSanapshotSettingsToDefault() {
    // The base class is named on purpose: refreshAfterReset is virtual and this class's override
    // calls this very method, so an unqualified call would recurse without end.
    SettingsTab::refreshAfterReset();
    applyQualityRule();
}

// Uses the shared rows alone. The null callback leaves the middle holder empty, and the quality
// key is "VideoQuality", unlike the snapshot tab's "Quality".
StopMotionSettingViewController::StopMotionSettingViewController(QWidget* parent)
    : FileSettingsTab(QStringLiteral("StopMotion"), "Video Quality", SettingsForm::Camera, parent) {
    setObjectName("StopMotionSettingViewController");
    addFileRows(QStringLiteral("VideoQuality"), nullptr);
    loadRows();
}
