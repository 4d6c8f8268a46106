// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileDialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <utility>

#include "platform/DialogRun.h"
#include "platform/Dispatch.h"
#include "platform/Replaceable.h"

namespace {

// Joins the types into one pattern list: "jpg" and "png" give "*.jpg *.png".
QString nameFilter(const QStringList& types) {
    if (types.isEmpty()) return {};
    QStringList patterns;
    for (const QString& t : types) patterns << QStringLiteral("*.") + t;
    return patterns.join(' ');
}

// A typed name without a last extension that is one of `types`.
QString nameWithoutType(const QString& name, const QStringList& types) {
    for (const QString& t : types) {
        const QString ending = QStringLiteral(".") + t;
        // Case is ignored and only one ending is removed: with type "jpg", "Lesson.JPG" gives
        // "Lesson", while "lesson.v2" stays whole.
        if (name.endsWith(ending, Qt::CaseInsensitive)) return name.left(name.size() - ending.size());
    }
    return name;
}

// Answers requests with Qt's own file panel in two ways: present() keeps the dialog on its stack
// and blocks until it is answered, while begin() leaves a heap dialog open that deletes itself and
// answers through a callback.
class QtFileDialogPresenter : public FileDialogPresenter {
public:
    QStringList present(const FileDialogRequest& r, QWidget* parent) override {
        // Not the parent's child, and Qt's own panel, which runDialogOver can keep
        // in front: a window that closes while the panel waits must not delete it.
        QFileDialog dialog(nullptr, r.title, r.directory);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // Qt's read-only option takes away the panel's means of creating folders, along with
        // renaming and deleting.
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
            // Qt adds this suffix to a name typed without one.
            if (!r.allowedTypes.isEmpty()) dialog.setDefaultSuffix(r.allowedTypes.first());
            if (!r.proposedName.isEmpty()) dialog.selectFile(r.proposedName);
            break;
        }
        if (r.kind != FileDialogRequest::Kind::ChooseFolder && !r.allowedTypes.isEmpty()) {
            QStringList filters;
            // Type "jpg" becomes the filter "JPG (*.jpg)".
            for (const QString& t : r.allowedTypes) filters << QStringLiteral("%1 (*.%2)").arg(t.toUpper(), t);
            // The combined pattern goes first because the panel starts on the first filter: with
            // "jpg" and "png" allowed, both kinds of file show at once, and the single types
            // follow as narrower choices.
            if (r.kind == FileDialogRequest::Kind::OpenFiles && r.allowedTypes.size() > 1)
                filters.prepend(nameFilter(r.allowedTypes));
            dialog.setNameFilters(filters);
        }
        if (runDialogOver(dialog, parent) != QDialog::Accepted) return {};
        return dialog.selectedFiles();
    }

    // A non-native save panel, shown modeless, with the format pop-up in its layout.
    void begin(const FileDialogRequest& r, QWidget* parent, std::function<void(const FileDialogAnswer&)> done) override {
        // Only a save panel with a format pop-up is built here. Other requests take the base
        // class's way, which blocks in present() and then answers.
        if (r.kind != FileDialogRequest::Kind::SaveFile || r.formatEntries.isEmpty()) {
            FileDialogPresenter::begin(r, parent, std::move(done));
            return;
        }
        // Unlike the dialog in present(), this one outlives the call that makes it, so it belongs
        // to the parent and is deleted on closing.
        auto* dialog = new QFileDialog(parent, r.title, r.directory);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setModal(false);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::ReadOnly, !r.canCreateDirectories);
        // Sets the filters and the default suffix together, so that the type shown and the
        // extension added at OK agree. `dialog` is captured by value because the pop-up's handler
        // keeps a copy of this after begin() has returned.
        auto allow = [dialog](const QStringList& types) {
            QStringList filters;
            for (const QString& t : types) filters << QStringLiteral("%1 (*.%2)").arg(t.toUpper(), t);
            if (types.size() > 1) filters.prepend(nameFilter(types));
            dialog->setNameFilters(filters);
            if (!types.isEmpty()) dialog->setDefaultSuffix(types.first());
        };
        allow(r.allowedTypes);
        if (!r.proposedName.isEmpty()) dialog->selectFile(r.proposedName);

        auto* accessory = new QWidget(dialog);
        auto* row = new QGridLayout(accessory);
        row->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("%1: ").arg(r.formatLabel), accessory);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* formats = new QComboBox(accessory);
        formats->setObjectName(QStringLiteral("FormatPopUp"));
        formats->addItems(r.formatEntries);
        row->addWidget(label, 0, 0);
        row->addWidget(formats, 0, 1);
        if (!r.hint.isEmpty()) {
            auto* hint = new QLabel(r.hint, accessory);
            hint->setAlignment(Qt::AlignCenter);
            row->addWidget(hint, 1, 0, 1, 2);
        }
        // Qt's own panel is laid out as a grid. The pop-up takes a new row below the last one,
        // across all columns: in a grid of four rows, 0 to 3, it goes into row 4.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        const QStringList types = r.allowedTypes;
        // `activated` fires only for the user's own choice, not for changes made by code. The
        // handler's context is the dialog, so the connection ends with it.
        QObject::connect(formats, &QComboBox::activated, dialog, [dialog, types, allow](int index) {
            // The entry's index is used directly as an index into the types, so both lists must
            // keep the same order. An entry without a matching type changes nothing.
            if (index < 0 || index >= types.size()) return;
            const QString type = types[index];
            // The object name Qt gives the panel's name field. If it is not found, the filter and
            // suffix still change and the name is left alone.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Read before the new filter rewrites the name's extension.
            const QString stem = name ? nameWithoutType(name->text(), types) : QString();
            allow({type});
            if (!name) return;
            // The typed stem stays, and the keyboard goes back to the name with
            // the cursor before the extension: a name typed next is the stem,
            // not text after ".jpg". An empty name stays empty (the default
            // suffix names the type at OK): a bare ".jpg" took a click's cursor
            // after it, and what was typed then became ".jpglesson".
            name->setText(stem.isEmpty() ? QString() : stem + QStringLiteral(".") + type);
            // With "lesson.jpg" typed and "pdf" chosen, the stem is "lesson", the field reads
            // "lesson.pdf" and the cursor stands at 6, just before the dot.
            name->setCursorPosition(int(stem.size()));
            name->setFocus(Qt::OtherFocusReason);
        });
        // Kept in a shared holder so that the handler can empty it: the exchange below takes the
        // callback out before calling it, and a second `finished` would find nothing to run.
        auto once = std::make_shared<std::function<void(const FileDialogAnswer&)>>(std::move(done));
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, formats, once](int result) {
            FileDialogAnswer a;
            // On cancel the paths stay empty, but the pop-up's index is still reported.
            if (result == QDialog::Accepted) a.paths = dialog->selectedFiles();
            a.formatIndex = formats->currentIndex();
            if (auto fn = std::exchange(*once, nullptr)) fn(a);
        });
        dialog->show();
        // The panel takes the keyboard as it opens, so a name can be typed at once;
        // X11 gives a new modeless window the focus only where a window manager does.
        dialog->raise();
        dialog->activateWindow();
    }
};

Replaceable<FileDialogPresenter, QtFileDialogPresenter> g_presenter;

// Fills in what all kinds of panel share; the rest keeps the struct's defaults until the caller
// sets it.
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
    // Must wait: the function writes to `result` and reads the arguments by reference, all of
    // which belong to this frame.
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
        // Only the part after the last dot counts, in any case. With "jpg" allowed, "lesson.JPG"
        // is kept and "lesson.v2" becomes "lesson.v2.jpg".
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

void FileDialogPresenter::begin(const FileDialogRequest& request, QWidget* parent,
                                std::function<void(const FileDialogAnswer&)> done) {
    FileDialogAnswer a;
    a.paths = present(request, parent);
    // Deferred to the event loop, so `done` runs after begin() has returned, as it does with a
    // modeless panel. The answer is copied into the timer's function because this frame is gone by
    // then.
    QTimer::singleShot(0, [a, done = std::move(done)] { done(a); });
}

// Makes no hand-over to the main thread, unlike runFileDialog, so the caller has to be there
// already.
void beginFileDialog(const FileDialogRequest& request, QWidget* parent,
                     std::function<void(const FileDialogAnswer&)> done) {
    g_presenter.get()->begin(request, parent, std::move(done));
}

void setFileDialogPresenter(std::shared_ptr<FileDialogPresenter> p) { g_presenter.set(std::move(p)); }
