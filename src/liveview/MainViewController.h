#pragma once
// The live-view window's controller.

#include <QWidget>
#include <memory>

namespace Ui { class MainViewController; }

class MainViewController : public QWidget {
    Q_OBJECT
public:
    explicit MainViewController(QWidget* parent = nullptr);
    ~MainViewController() override;

    // Called once the window around the view exists.
    void viewDidLoad();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void closeWindowsOfPreviousMode();
    std::unique_ptr<Ui::MainViewController> ui;
};
