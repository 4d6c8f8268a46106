// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ExportLogTab.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>

#include "app/FindMyOutput.h"
#include "app/GlobalVar.h"
#include "app/LogFile.h"
#include "platform/Alerts.h"
#include "platform/FileDialogs.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"

// Lists the log files of the shared log folder and lets the user copy one elsewhere or delete it.
// The constructor builds the widgets and viewDidLoad fills them. funcFindFilesIn fills arrayLogs
// and reloadTable mirrors it into the list, so a row number is also an index into arrayLogs; the
// two calls belong together, in that order. Selecting a row sets the size text and the state of
// both buttons.
ExportLogViewController::ExportLogViewController(SettingsForm form, QWidget* parent)
    : SettingsTab(QStringLiteral("ExportLog"), form, parent) {
    setObjectName(isWhiteboardForm() ? "WBExpLogSettingViewController" : "ExportLogViewController");
    auto* layout = new QVBoxLayout(this);
    switchBox = new QCheckBox(text("Enable log recording to file"), this);
    switchBox->setObjectName(isWhiteboardForm() ? "CheckBox_EnableExpLogRecord" : "CheckBox_EnableExportLogRecording");
    layout->addWidget(switchBox);
    TableView_Log = new QListWidget(this);
    TableView_Log->setObjectName("TableView_Log");
    TableView_Log->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(TableView_Log, 1);
    auto* bottom = new QHBoxLayout;
    TextField_LogSize = new QLabel(this);
    TextField_LogSize->setObjectName("TextField_LogSize");
    TextField_LogSize->setTextFormat(Qt::PlainText);
    Button_Export = new QPushButton(text("Export"), this);
    Button_Export->setObjectName("Button_Export");
    Button_Delete = new QPushButton(text("Delete"), this);
    Button_Delete->setObjectName("Button_Delete");
    // In a dialog, Enter can press an auto-default button; this keeps it from exporting or
    // deleting by accident.
    for (QPushButton* b : {Button_Export, Button_Delete}) b->setAutoDefault(false);
    bottom->addWidget(TextField_LogSize, 1);
    bottom->addWidget(Button_Export);
    bottom->addWidget(Button_Delete);
    layout->addLayout(bottom);
    connect(Button_Export, &QPushButton::clicked, this, [this] { Button_Export_click(); });
    connect(Button_Delete, &QPushButton::clicked, this, [this] { Button_Delete_click(); });
    connect(TableView_Log, &QListWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
    viewDidLoad();
}

void ExportLogViewController::viewDidLoad() {
    addCheckBox({"Settings", "ExportLog"}, switchBox);
    loadRows();
    funcFindFilesIn(gv().stringOfPath_SharedPublicLog());
    reloadTable();
    // Nothing is selected after the first fill, and reloadTable keeps the selection handler from
    // running, so the idle state is set by hand.
    Button_Export->setEnabled(false);
    Button_Delete->setEnabled(false);
    TextField_LogSize->setText(QString());
}

// Rebuilds arrayLogs from nothing; an empty or absent folder leaves it empty. The name test
// matches anywhere, so "a.txt.bak" is listed too.
void ExportLogViewController::funcFindFilesIn(const QString& folder) {
    // Only the files directly in the folder whose names hold ".txt" (case counts), oldest first.
    QFileInfoList found;
    const QDir dir(folder);
    if (!folder.isEmpty() && dir.exists())
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            if (fi.fileName().contains(QLatin1String(".txt"), Qt::CaseSensitive)) found << fi;
    // The stable sort keeps files with equal modification times in the order of the directory
    // listing.
    std::stable_sort(found.begin(), found.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    arrayLogs.clear();
    for (const QFileInfo& fi : found) {
        auto row = std::make_shared<OutputPathFile>();
        row->title = fi.fileName();
        row->fileWithPath = folder + QLatin1Char('/') + fi.fileName();
        arrayLogs.push_back(row);
    }
    SysLogf("FindFiles %d log files.", int(arrayLogs.size()));
}

void ExportLogViewController::reloadTable() {
    // Clearing the list could otherwise fire the selection handler halfway through, when arrayLogs
    // already holds the new files. Callers therefore set the buttons and the size text themselves.
    const QSignalBlocker block(TableView_Log);
    TableView_Log->clear();
    for (const auto& row : arrayLogs) TableView_Log->addItem(row->title);
}

// Gives -1 when nothing is selected, so callers check the range before indexing arrayLogs.
int ExportLogViewController::selectedRow() const {
    const auto items = TableView_Log->selectedItems();
    int last = -1;
    for (QListWidgetItem* it : items) last = std::max(last, TableView_Log->row(it));
    return last;
}

// Units are decimal and the KB value is cut, not rounded: 1999 gives "1 KB" and 1000999 gives
// "1000 KB". MB starts at 1001000, which gives "1.0 MB".
QString ExportLogViewController::sizeText(quint64 bytes) {
    const QString label = Localized("Size");
    if (bytes < 1000) return QStringLiteral("%1: %2 Bytes").arg(label).arg(bytes);
    if (bytes < 1001000) return QStringLiteral("%1: %2 KB").arg(label).arg(bytes / 1000);
    const float mb = float(bytes) / 1000.0f / 1000.0f;
    return QStringLiteral("%1: %2 MB").arg(label).arg(double(mb), 0, 'f', 1);
}

void ExportLogViewController::tableViewSelectionDidChange() {
    const int row = selectedRow();
    const bool any = row >= 0 && row < int(arrayLogs.size());
    Button_Export->setEnabled(any);
    Button_Delete->setEnabled(any);
    if (!any) {
        TextField_LogSize->setText(QString());
        return;
    }
    const QFileInfo fi(arrayLogs[size_t(row)]->fileWithPath);
    // A file that has vanished since the folder was read shows as 0 bytes.
    TextField_LogSize->setText(sizeText(fi.exists() ? quint64(fi.size()) : 0));
}

// Year, month and day run together with zero padding. Button_Delete_click looks for this text in a
// file name to recognise today's log.
QString ExportLogViewController::funcGetCurrentDateStringForLog() {
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

// Reads the source into memory and writes it through QSaveFile, which replaces the target on
// commit; a write that fails leaves an existing target as it was.
bool ExportLogViewController::copyFileFromTo(const QString& from, const QString& to) {
    QFile src(from);
    const QByteArray bytes = src.open(QIODevice::ReadOnly) ? src.readAll() : QByteArray();
    // The user chose this place in the save panel (which asked before replacing).
    QSaveFile dst(to);
    if (!dst.open(QIODevice::WriteOnly)) return false;
    dst.write(bytes);
    // Commit also fails after an earlier write error, so the result of write needs no check of its
    // own.
    return dst.commit();
}

void ExportLogViewController::Button_Export_click() {
    const int row = selectedRow();
    if (row < 0 || row >= int(arrayLogs.size())) return;
    // A shared copy of the row, which stays valid even if arrayLogs is rebuilt while the panel is
    // open.
    const auto file = arrayLogs[size_t(row)];
    const QString to = chooseSavePath(text("Export"), QString(), file->title, {}, this);
    if (to.isEmpty()) return;
    WriteLogFile(QStringLiteral("  Export Log: OK click...\n"));
    WriteLogFile(QStringLiteral("    to:%1\n").arg(to));
    if (!copyFileFromTo(file->fileWithPath, to))
        SysLogf("<* Export Log: could not write %s *>", to.toUtf8().constData());
}

void ExportLogViewController::Button_Delete_click() {
    WriteLogFile(QStringLiteral("\nExport Log: Delete click...\n"));
    const int row = selectedRow();
    if (row < 0 || row >= int(arrayLogs.size())) return;
    const auto file = arrayLogs[size_t(row)];
    // Taken before the alert opens, so it is the day of the click even if midnight passes before
    // the answer.
    const QString today = funcGetCurrentDateStringForLog() + QStringLiteral(".txt");
    Alert a;
    a.style = Alert::Style::Critical;
    a.messageText = file->title;
    a.informativeText = Localized("Are you sure you want to delete selected file");
    a.buttons = {Localized("OK"), Localized("Cancel")};
    // The result is compared with 0, the place of OK in the buttons above; reordering them would
    // turn the question round.
    if (showAlert(a, this) != 0) {
        WriteLogFile(QStringLiteral("  Export Log: Cancel click...\n"));
        return;
    }
    WriteLogFile(QStringLiteral("  Export Log: OK click...\n"));
    QFile::remove(file->fileWithPath);
    // The file must really be gone: opening it for writing would empty a log that could not be
    // removed.
    if (file->title.contains(today) && !QFileInfo::exists(file->fileWithPath)) {
        // Today's log keeps being written: it comes back empty, owner-only like the folder.
        QFile f(file->fileWithPath);
        if (f.open(QIODevice::WriteOnly)) f.close();
        QFile::setPermissions(file->fileWithPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // The folder is read again instead of dropping one row, so a failed removal or a recreated log
    // shows as it is on disk.
    funcFindFilesIn(gv().stringOfPath_SharedPublicLog());
    reloadTable();
    // Called by hand because reloadTable blocks the list's signals; without it the buttons and
    // size would still describe the deleted row.
    tableViewSelectionDidChange();
}
