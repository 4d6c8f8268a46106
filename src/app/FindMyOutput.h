// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures and movies directly inside the output folder, oldest first,
// then those kept in "Temp" because the folder could not take them: the
// model of every output-file list.

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;

class OutputPathFile {
public:
    QString title;         // the file name as the folder lists it
    QString fileWithPath;  // "%@/%@" of folder and name
    bool keptInTemp = false;  // a movie or snapshot the output folder could not take, kept in "Temp"
};

class FindMyOutput {
public:
    void findFilesIn(const QString& folder);
    // Adds, after the output folder's files, the finished movies and the
    // snapshots kept in the temporary folder, oldest first, marked as kept.
    void findKeptIn(const QString& tempFolder);
    std::vector<std::shared_ptr<OutputPathFile>> arrayOutputPathFile() const { return files_; }

    // Whether a file name ends in one of the picture or movie extensions.
    static bool isOutputFileName(const QString& name);

private:
    std::vector<std::shared_ptr<OutputPathFile>> files_;
};

// The row views of the output lists: a thumbnail and the file name.
class OutputTableCellView : public QWidget {
    Q_OBJECT
public:
    explicit OutputTableCellView(QWidget* parent = nullptr);
    QLabel* ImageView_File;
    QLabel* TextField_File;
};

class OutputTableRowView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};
