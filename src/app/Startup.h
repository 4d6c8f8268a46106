// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up window: asks for camera and microphone access, prepares the
// folders, the day's log file, the output folder and the settings store,
// saves the movies of recordings an earlier run left unfinished and the
// snapshots kept in "Temp", then opens the live view through "Main_Segue";
// over it, what the start reset or rescued is told, and kept whiteboard pages
// are offered back.

#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "platform/Alerts.h"

class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    void viewDidLoad();

    void requestPermissionToAccessCamera();
    void requestPermissionToAccessMicrophone();
    void generatePath_to_GlobalVar();
    // A recording that a crash, a kill or a power cut ended left its movie in
    // "Temp": it goes to the output folder under the next recording name, as a
    // regular movie, on a thread of its own; the user is told once which
    // movies were saved.
    void placeUnfinishedRecordings();
    // The work of it: the paths saved. A movie that cannot be saved stays for the next start.
    // Only files written before `startedAt` are taken.
    static QStringList placeUnfinishedRecordingsIn(const QString& temp, const QString& output, const QString& prefix,
                                                   long long namedBy, const QDateTime& startedAt);
    // Snapshots the output folder could not take were kept in "Temp": they
    // go to the output folder under the next snapshot names, and the user is told.
    void placeSnapshotsKeptInTemp();
    static QString funcGetCurrentDateStringForLogFile();
    void threadFunc_MainSegue();
    void func_MainSegue();

private:
    // What this start reset or rescued, told once the main window is up.
    std::vector<Alert> startNotices_;
};

class WindowController : public QMainWindow {
    Q_OBJECT
public:
    explicit WindowController(QWidget* parent = nullptr);
    void windowDidLoad();
    ViewController* contentViewController() const { return content_; }

private:
    ViewController* content_;
};
