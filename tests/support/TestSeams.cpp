// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestSeams.h"

#include <QTimer>

// onPresent runs before the lock is taken, so it can call answerNext() itself, and with an empty
// queue that answer serves this very alert. Queued answers are used in order, then defaultAnswer.
int ScriptedAlerts::present(const Alert& alert, QWidget*) {
    if (onPresent) onPresent(alert);
    std::lock_guard l(mutex_);
    shown_.push_back(alert);
    if (answers_.empty()) return defaultAnswer;
    const int a = answers_.front();
    answers_.pop_front();
    return a;
}

std::vector<Alert> ScriptedAlerts::shown() const {
    std::lock_guard l(mutex_);
    return shown_;
}

void ScriptedAlerts::answerNext(int button) {
    std::lock_guard l(mutex_);
    answers_.push_back(button);
}

// The address is recorded even when the call is set to refuse.
bool RecordingWorkspace::openURL(const QUrl& url) {
    std::lock_guard l(mutex_);
    opened_.push_back(url);
    return !refuses;
}

std::vector<QUrl> RecordingWorkspace::opened() const {
    std::lock_guard l(mutex_);
    return opened_;
}

std::vector<QString> RecordingWorkspace::openedPaths() const {
    std::vector<QString> paths;
    for (const QUrl& u : opened())
        if (u.isLocalFile()) paths.push_back(u.toLocalFile());
    return paths;
}

// Shared by present() and begin(): notes the request, then takes the oldest answer, or an empty
// one when none is queued.
FileDialogAnswer ScriptedFileDialogs::nextAnswer(const FileDialogRequest& request) {
    std::lock_guard l(mutex_);
    requests_.push_back(request);
    if (answers_.empty()) return {};
    FileDialogAnswer a = answers_.front();
    answers_.pop_front();
    return a;
}

QStringList ScriptedFileDialogs::present(const FileDialogRequest& request, QWidget*) {
    return nextAnswer(request).paths;
}

void ScriptedFileDialogs::begin(const FileDialogRequest& request, QWidget*,
                                std::function<void(const FileDialogAnswer&)> done) {
    const FileDialogAnswer a = nextAnswer(request);
    // The answer is taken now, but done runs from the event loop after begin() has returned, so a
    // test must let events run to see it.
    QTimer::singleShot(0, [a, done = std::move(done)] { done(a); });
}

std::vector<FileDialogRequest> ScriptedFileDialogs::requests() const {
    std::lock_guard l(mutex_);
    return requests_;
}

void ScriptedFileDialogs::answerNext(const QStringList& paths, int formatIndex) {
    std::lock_guard l(mutex_);
    answers_.push_back({paths, formatIndex});
}

SeamScope::SeamScope() {
    setAlertPresenter(alerts);
    setWorkspace(workspace);
    setFileDialogPresenter(dialogs);
}

// Sets null, not what was installed before, so a scope nested in another would clear the outer
// one's as well.
SeamScope::~SeamScope() {
    setAlertPresenter(nullptr);
    setWorkspace(nullptr);
    setFileDialogPresenter(nullptr);
}
