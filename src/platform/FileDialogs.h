// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Open and save panels. Every caller goes through one presenter, which tests
// replace to read the request and answer it.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

struct FileDialogRequest {
    enum class Kind {
        OpenFiles,     // choose one or more existing files
        ChooseFolder,  // choose one existing folder
        SaveFile,      // name a new file
    };
    Kind kind = Kind::OpenFiles;
    QString title;
    QString directory;          // where the panel starts; empty for the last place
    QString proposedName;       // SaveFile: the name offered
    QStringList allowedTypes;   // file extensions without the dot ("jpg", "pdf"); empty allows all
    bool allowsMultipleSelection = false;  // OpenFiles
    bool canCreateDirectories = true;
    // SaveFile: a format pop-up under the name, "label: [entries]", each entry
    // allowing one file type of allowedTypes (same order); choosing one gives
    // the typed name its extension in place of one of the other types', and
    // typing goes on before it. An optional hint line below.
    QString formatLabel;
    QStringList formatEntries;
    QString hint;
};

struct FileDialogAnswer {
    QStringList paths;    // empty when cancelled
    int formatIndex = 0;  // the pop-up's entry when the panel was answered
};

class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;
    // Runs the panel modally; the chosen paths, empty when cancelled.
    virtual QStringList present(const FileDialogRequest& request, QWidget* parent) = 0;
    // Shows the panel without blocking; `done` runs later on the main thread
    // with the answer. By default the panel runs modally and answers after.
    virtual void begin(const FileDialogRequest& request, QWidget* parent,
                       std::function<void(const FileDialogAnswer&)> done);
};

// Runs on the main thread (waiting for it from a worker).
QStringList runFileDialog(const FileDialogRequest& request, QWidget* parent = nullptr);
// Shows the panel modeless (main thread only); `done` runs once, on the main thread.
void beginFileDialog(const FileDialogRequest& request, QWidget* parent,
                     std::function<void(const FileDialogAnswer&)> done);
// One folder, or empty when cancelled.
QString chooseFolder(const QString& title, const QString& directory, QWidget* parent = nullptr);
// The path to save to, or empty when cancelled. With allowed types, a name typed
// without one of their extensions gets the first.
QString chooseSavePath(const QString& title, const QString& directory, const QString& proposedName,
                       const QStringList& allowedTypes, QWidget* parent = nullptr);
// Existing files, or none when cancelled.
QStringList chooseFilesToOpen(const QString& title, const QString& directory, const QStringList& allowedTypes,
                              bool multiple, QWidget* parent = nullptr);
void setFileDialogPresenter(std::shared_ptr<FileDialogPresenter> presenter);  // nullptr restores the default
