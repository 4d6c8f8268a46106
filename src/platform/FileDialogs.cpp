#include "platform/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

#include "platform/Dispatch.h"
#include "platform/Replaceable.h"

namespace {

QString nameFilter(const QStringList& types) {
    if (types.isEmpty()) return {};
    QStringList patterns;
    for (const QString& t : types) patterns << QStringLiteral("*.") + t;
    return patterns.join(' ');
}

class QtFileDialogPresenter : public FileDialogPresenter {
public:
    QStringList present(const FileDialogRequest& r, QWidget* parent) override {
        QFileDialog dialog(parent, r.title, r.directory);
        dialog.setOption(QFileDialog::ReadOnly, !r.canCreateDirectories);
        switch (r.kind) {
        case FileDialogRequest::Kind::OpenFiles:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(r.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
            break;
        case FileDialogRequest::Kind::ChooseFolder:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            break;
        case FileDialogRequest::Kind::SaveFile:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            if (!r.allowedTypes.isEmpty()) dialog.setDefaultSuffix(r.allowedTypes.first());
            if (!r.proposedName.isEmpty()) dialog.selectFile(r.proposedName);
            break;
        }
        if (r.kind != FileDialogRequest::Kind::ChooseFolder && !r.allowedTypes.isEmpty()) {
            QStringList filters;
            for (const QString& t : r.allowedTypes) filters << QStringLiteral("%1 (*.%2)").arg(t.toUpper(), t);
            if (r.kind == FileDialogRequest::Kind::OpenFiles && r.allowedTypes.size() > 1)
                filters.prepend(nameFilter(r.allowedTypes));
            dialog.setNameFilters(filters);
        }
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles();
    }
};

Replaceable<FileDialogPresenter, QtFileDialogPresenter> g_presenter;

FileDialogRequest makeRequest(FileDialogRequest::Kind kind, const QString& title, const QString& directory) {
    FileDialogRequest r;
    r.kind = kind;
    r.title = title;
    r.directory = directory;
    return r;
}

}  // namespace

QStringList runFileDialog(const FileDialogRequest& request, QWidget* parent) {
    QStringList result;
    auto p = g_presenter.get();
    runOnMainThread([&] { result = p->present(request, parent); }, true);
    return result;
}

QString chooseFolder(const QString& title, const QString& directory, QWidget* parent) {
    const FileDialogRequest r = makeRequest(FileDialogRequest::Kind::ChooseFolder, title, directory);
    const QStringList chosen = runFileDialog(r, parent);
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString chooseSavePath(const QString& title, const QString& directory, const QString& proposedName,
                       const QStringList& allowedTypes, QWidget* parent) {
    FileDialogRequest r = makeRequest(FileDialogRequest::Kind::SaveFile, title, directory);
    r.proposedName = proposedName;
    r.allowedTypes = allowedTypes;
    const QStringList chosen = runFileDialog(r, parent);
    if (chosen.isEmpty() || chosen.first().isEmpty()) return {};
    QString path = chosen.first();
    if (!allowedTypes.isEmpty()) {
        const QString suffix = QFileInfo(path).suffix();
        if (!allowedTypes.contains(suffix, Qt::CaseInsensitive)) path += QStringLiteral(".") + allowedTypes.first();
    }
    return path;
}

QStringList chooseFilesToOpen(const QString& title, const QString& directory, const QStringList& allowedTypes,
                              bool multiple, QWidget* parent) {
    FileDialogRequest r = makeRequest(FileDialogRequest::Kind::OpenFiles, title, directory);
    r.allowedTypes = allowedTypes;
    r.allowsMultipleSelection = multiple;
    return runFileDialog(r, parent);
}

void setFileDialogPresenter(std::shared_ptr<FileDialogPresenter> p) { g_presenter.set(std::move(p)); }
