// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up window: asks for camera and microphone access, prepares the
// folders, the day's log file, the output folder and the settings store,
// saves the movies of recordings an earlier run left unfinished, then opens
// the live view through "Main_Segue".

#include <QMainWindow>
#include <QString>
#include <QWidget>

class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    void viewDidLoad();

    void requestPermissionToAccessCamera();
    void requestPermissionToAccessMicrophone();
    void generatePath_to_GlobalVar();
    // A recording that a crash, a kill or a power cut ended left its movie in
    // "Temp": it goes to the output folder under the next recording name.
    void placeUnfinishedRecordings();
    static QString funcGetCurrentDateStringForLogFile();
    void threadFunc_MainSegue();
    void func_MainSegue();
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
