// SPDX-License-Identifier: GPL-3.0-or-later
// The empty main window of empty_window.cpp in a program linked like the
// application: the application's code is in it (behind a branch never
// taken), so it loads the same libraries and has the same relocations, but
// runs none of the application's own start. Beside the application's start
// it shows what is the loading of the program and what is its own work.

#include <QApplication>
#include <QMainWindow>

#include "StoryboardRegistry.h"
#include "app/Application.h"

int main(int argc, char** argv) {
    if (argc < 0) return ApplicationMain(argc, argv, registerApplicationStoryboard);
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
