#include "liveview/MainViewController.h"

#include <QTimer>

#include "app/GlobalVar.h"
#include "app/Settings.h"
#include "platform/NotificationCenter.h"
#include "ui_MainViewController.h"

MainViewController::MainViewController(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::MainViewController>()) {
    ui->setupUi(this);
}

MainViewController::~MainViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

void MainViewController::viewDidLoad() {
    auto& g = gv();
    closeWindowsOfPreviousMode();
    g.setMyViewController_Main(this);
    g.setIsSegueFrom_Main(true);
    g.setNMainMode(0);
    getSettingsPlist_ToGlobalVar();
}

void MainViewController::closeWindowsOfPreviousMode() {
    // The window that opened this one closes once this one is on screen.
    auto& g = gv();
    struct Previous {
        QPointer<QWidget> (GlobalVar::*controller)() const;
        bool (GlobalVar::*flag)() const;
        void (GlobalVar::*clear)(bool);
    };
    const Previous previous[] = {
        {&GlobalVar::myViewController_Startup, &GlobalVar::isSegueFrom_Startup, &GlobalVar::setIsSegueFrom_Startup},
        {&GlobalVar::myViewController_SplitScreen, &GlobalVar::isSegueFrom_SplitScreen, &GlobalVar::setIsSegueFrom_SplitScreen},
        {&GlobalVar::myViewController_WhiteBoard, &GlobalVar::isSegueFrom_WhiteBoard, &GlobalVar::setIsSegueFrom_WhiteBoard},
    };
    for (const Previous& p : previous) {
        if (!(g.*p.flag)()) continue;
        QPointer<QWidget> vc = (g.*p.controller)();
        (g.*p.clear)(false);
        if (vc) QTimer::singleShot(0, vc->window(), [w = QPointer<QWidget>(vc->window())] {
            if (w) w->close();
        });
    }
}

void MainViewController::showEvent(QShowEvent* e) { QWidget::showEvent(e); }

void MainViewController::hideEvent(QHideEvent* e) { QWidget::hideEvent(e); }
