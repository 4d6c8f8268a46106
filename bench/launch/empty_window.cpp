// SPDX-License-Identifier: GPL-3.0-or-later
// The measure of a start: an empty Qt Widgets main window of the size the
// application's main window opens at, and nothing else.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
