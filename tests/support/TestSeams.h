// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the desktop seams: alerts, the workspace and the open and save
// panels. A SeamScope installs all three while it lives and records what the
// code under test asked of them.

#include <QStringList>
#include <QUrl>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Alerts.h"
#include "platform/FileDialogs.h"
#include "platform/Workspace.h"

// Answers alerts from a queue of button indices (then `defaultAnswer`).
class ScriptedAlerts : public AlertPresenter {
public:
    int present(const Alert& alert, QWidget* parent) override;
    std::vector<Alert> shown() const;
    void answerNext(int button);
    int defaultAnswer = 0;
    // Runs as each alert is shown (on the main thread), before it is answered.
    std::function<void(const Alert&)> onPresent;

private:
    mutable std::mutex mutex_;
    std::vector<Alert> shown_;
    std::deque<int> answers_;
};

// Records every URL instead of opening it.
class RecordingWorkspace : public Workspace {
public:
    // Records the URL; refused (false) while `refuses` is set, as a desktop
    // without an application for it.
    bool openURL(const QUrl& url) override;
    std::atomic<bool> refuses{false};
    std::vector<QUrl> opened() const;
    std::vector<QString> openedPaths() const;  // the local files among them

private:
    mutable std::mutex mutex_;
    std::vector<QUrl> opened_;
};

// Answers panels from a queue of chosen paths (an empty list cancels);
// with nothing queued the panel is cancelled.
class ScriptedFileDialogs : public FileDialogPresenter {
public:
    QStringList present(const FileDialogRequest& request, QWidget* parent) override;
    // A modeless panel answers from the same queue once the event loop runs.
    void begin(const FileDialogRequest& request, QWidget* parent,
               std::function<void(const FileDialogAnswer&)> done) override;
    std::vector<FileDialogRequest> requests() const;
    // `formatIndex`: the entry of a panel's format pop-up chosen with the answer.
    void answerNext(const QStringList& paths, int formatIndex = 0);

private:
    FileDialogAnswer nextAnswer(const FileDialogRequest& request);
    mutable std::mutex mutex_;
    std::vector<FileDialogRequest> requests_;
    std::deque<FileDialogAnswer> answers_;
};

struct SeamScope {
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
    SeamScope();
    ~SeamScope();
    SeamScope(const SeamScope&) = delete;
    SeamScope& operator=(const SeamScope&) = delete;
};
