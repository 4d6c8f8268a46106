// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FindMyOutput.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "av/AssetWriter.h"

// Builds the list behind the output views: findFilesIn starts it afresh from one folder, then
// findKeptIn appends the temporary folder's files, so the calls must come in that order. Both pass
// names through this ending test, which ignores case: "A.JPG" is lowered to "a.jpg" and passes,
// "a.jpg.txt" does not. OutputTableCellView only lays out the two labels of a row and leaves
// filling them to its user.
bool FindMyOutput::isOutputFileName(const QString& name) {
    // Matched on the ending only: the lists open files with the desktop's
    // default handler, so "photo.jpg.desktop" must not pass as a picture.
    static const char* const kExtensions[] = {".jpg", ".jpeg", ".bmp", ".png", ".tif", ".tiff", ".mp4", ".mov"};
    const QString lower = name.toLower();
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char* ext) { return lower.endsWith(QLatin1String(ext)); });
}

void FindMyOutput::findFilesIn(const QString& folder) {
    // Cleared before the folder is checked, so a missing folder leaves an empty list rather than
    // the previous folder's files.
    files_.clear();
    QDir dir(folder);
    if (!dir.exists()) return;
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    struct Entry {
        QString name;
        QDateTime modified;
    };
    std::vector<Entry> kept;
    for (const QString& name : names) {
        if (name.contains('/')) continue;
        QFileInfo fi(folder + "/" + name);
        // The System filter also lists links whose target is gone; exists() drops those, and
        // isDir() drops a folder named like a picture.
        if (!fi.exists() || fi.isDir()) continue;
        if (!isOutputFileName(name)) continue;
        kept.push_back({name, fi.lastModified()});
    }
    // Stable, so files with equal times stay in the order the folder listed them.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    for (const Entry& e : kept) {
        auto f = std::make_shared<OutputPathFile>();
        f->title = e.name;
        f->fileWithPath = folder + "/" + e.name;
        files_.push_back(std::move(f));
    }
}

void FindMyOutput::findKeptIn(const QString& tempFolder) {
    // An empty path would make QDir read the current directory.
    if (tempFolder.isEmpty()) return;
    // Time alone sorts newest first; Reversed turns that into oldest first.
    const QFileInfoList files = QDir(tempFolder).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo& fi : files) {
        if (!isOutputFileName(fi.fileName())) continue;
        // A movie still being written is a recording, not one kept.
        if (AssetWriter::isBeingWritten(fi.filePath())) continue;
        auto f = std::make_shared<OutputPathFile>();
        f->title = fi.fileName();
        f->fileWithPath = fi.filePath();
        f->keptInTemp = true;
        files_.push_back(std::move(f));
    }
}

OutputTableCellView::OutputTableCellView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    ImageView_File = new QLabel(this);
    ImageView_File->setFixedSize(64, 48);
    ImageView_File->setAlignment(Qt::AlignCenter);
    TextField_File = new QLabel(this);
    TextField_File->setTextFormat(Qt::PlainText);
    layout->addWidget(ImageView_File);
    layout->addWidget(TextField_File, 1);
}
