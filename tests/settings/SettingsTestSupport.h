// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh settings store in a temporary HOME for each test, read back from
// disk with Python's plistlib, and answering seams for panels and alerts.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <string>
#include <vector>

#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "platform/Alerts.h"
#include "platform/FileDialogs.h"
#include "platform/NotificationCenter.h"
#include "support/TestUtil.h"

// Answers every panel with the next prepared answer (empty: cancelled).
class ScriptedFileDialogs : public FileDialogPresenter {
public:
    std::vector<QStringList> answers;
    std::vector<FileDialogRequest> requests;
    QStringList present(const FileDialogRequest& request, QWidget*) override {
        requests.push_back(request);
        if (answers.empty()) return {};
        QStringList a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

// Answers every alert with one button index and keeps what it was shown.
class ScriptedAlerts : public AlertPresenter {
public:
    int answer = 0;
    std::vector<Alert> shown;
    int present(const Alert& alert, QWidget*) override {
        shown.push_back(alert);
        return answer;
    }
};

// Records the names posted while it lives.
class PostRecorder {
public:
    explicit PostRecorder(std::vector<std::string> names) {
        for (const auto& n : names)
            NotificationCenter::defaultCenter().addObserver(this, n, [this](const Notification& x) { posted.push_back(x.name); });
    }
    ~PostRecorder() { NotificationCenter::defaultCenter().removeObserver(this); }
    size_t count(const std::string& name) const { return size_t(std::count(posted.begin(), posted.end(), name)); }
    std::vector<std::string> posted;
};

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(home.sharedPublic() + "/Log");
        auto& g = gv();
        g.setStringOfPath_SharedPublic(home.sharedPublic());
        g.setStringOfPath_SharedPublicLog(home.sharedPublic() + "/Log");
        g.setStringOfPath_Output(home.documents());
        setupSettingsPlist();
        getSettingsPlist_ToGlobalVar();
        g.setNConnectionType(0);
        g.setNMainMode(0);
        g.setIsBrandSupportStopMotion(false);
        dialogs = std::make_shared<ScriptedFileDialogs>();
        alerts = std::make_shared<ScriptedAlerts>();
        setFileDialogPresenter(dialogs);
        setAlertPresenter(alerts);
    }
    void TearDown() override {
        setFileDialogPresenter(nullptr);
        setAlertPresenter(nullptr);
    }
    QString storePath() const { return gv().plistSettingsPath_SharedPublic(); }
    int saves() const { return gv().plistSettingsData()->saveCount(); }
    // The string at a key path of the file on disk, as Python's plistlib reads it.
    static QString onDisk(const QString& file, const QStringList& keyPath) { return plistValueOnDisk(file, keyPath); }
    QString current(const QStringList& keyPath) const { return onDisk(storePath(), keyPath + QStringList{"Current"}); }

    TempHome home;
    std::shared_ptr<ScriptedFileDialogs> dialogs;
    std::shared_ptr<ScriptedAlerts> alerts;
};
