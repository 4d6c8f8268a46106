// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows and view controllers that the modes hand over to each other.
// Widgets belong to the main thread, so unlike GlobalVar this registry may
// only be used there: every call off the main thread stops the process.

#include <QObject>
#include <QPointer>
#include <QWidget>

class UiRegistry {
public:
    static UiRegistry& shared();

    // Each mode controller stores itself when its view loads (the matching
    // isSegueFrom_ flag stays in GlobalVar).
    QPointer<QWidget> myViewController_Startup() const { return checked(startup_); }
    void setMyViewController_Startup(QWidget* vc) { checked(startup_) = vc; }
    QPointer<QWidget> myViewController_Main() const { return checked(main_); }
    void setMyViewController_Main(QWidget* vc) { checked(main_) = vc; }
    QPointer<QWidget> myViewController_SplitScreen() const { return checked(splitScreen_); }
    void setMyViewController_SplitScreen(QWidget* vc) { checked(splitScreen_) = vc; }
    QPointer<QWidget> myViewController_WhiteBoard() const { return checked(whiteBoard_); }
    void setMyViewController_WhiteBoard(QWidget* vc) { checked(whiteBoard_) = vc; }
    QPointer<QWidget> myViewController_SelectConnection() const { return checked(selectConnection_); }
    void setMyViewController_SelectConnection(QWidget* vc) { checked(selectConnection_) = vc; }
    // The pointer tracking of the current window's top strip.
    QPointer<QObject> trackingArea_For_View_USide() const { return checked(trackingArea_); }
    void setTrackingArea_For_View_USide(QObject* area) { checked(trackingArea_) = area; }

    // True on the thread that runs the application's event loop (and before
    // an application object exists).
    static bool onMainThread();

private:
    UiRegistry() = default;
    template <class T>
    T& checked(T& field) const {
        requireMainThread();
        return field;
    }
    template <class T>
    const T& checked(const T& field) const {
        requireMainThread();
        return field;
    }
    static void requireMainThread();

    QPointer<QWidget> startup_, main_, splitScreen_, whiteBoard_, selectConnection_;
    QPointer<QObject> trackingArea_;
};

inline UiRegistry& uiRegistry() { return UiRegistry::shared(); }
