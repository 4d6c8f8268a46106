// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The resolution menu: the capture formats of the picture's camera, the one
// in use selected. Picking another records it in the shared state and posts
// the change; the live view or the split screen applies it to the camera.

#include <memory>

#include "menus/MenuViewController.h"

class QListWidget;
namespace Ui { class ResolutionMenu; }

class ResolutionMenu : public MenuViewController {
    Q_OBJECT
public:
    explicit ResolutionMenu(MenuTarget target, QWidget* parent = nullptr);
    ~ResolutionMenu() override;

    void viewDidLoad() override;
    int numberOfRows() const;
    void tableViewSelectionDidChange();

    QListWidget* TableView_Format = nullptr;

private:
    std::unique_ptr<Ui::ResolutionMenu> ui_;
};
