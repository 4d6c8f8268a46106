// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Menus of one list: the lamp (off or one of three levels) and the rotation
// of the picture (0, 90, 180, 270 degrees, flipped, mirrored). Opening
// selects the row in force through the same handling as a user's choice.

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "menus/MenuViewController.h"

class QListWidget;
namespace Ui { class ListMenu; }

class ListMenu : public MenuViewController {
    Q_OBJECT
public:
    ListMenu(MenuTarget target, MenuWord word, QWidget* parent = nullptr);
    ~ListMenu() override;

    int numberOfRows() const;
    QListWidget* table() const { return table_; }
    // The row selected alone, or -1.
    int selectedRow() const;

protected:
    void fillRows(const QStringList& titles);
    void selectRow(int row);  // -1 selects none
    virtual void applyRow(int row) = 0;

private:
    void selectionDidChange();
    QListWidget* table_ = nullptr;
    std::unique_ptr<Ui::ListMenu> ui_;
};

class LampMenu : public ListMenu {
    Q_OBJECT
public:
    explicit LampMenu(MenuTarget target, QWidget* parent = nullptr);
    void viewDidLoad() override;

    QListWidget* TableView_Lamp = nullptr;
    QStringList arrayLampItems;

protected:
    void applyRow(int row) override;

private:
    void showLevel(int64_t level);
    std::optional<int64_t> askedLevel_;  // sent to a USB camera, not answered yet
};

class RotateMenu : public ListMenu {
    Q_OBJECT
public:
    explicit RotateMenu(MenuTarget target, QWidget* parent = nullptr);
    void viewDidLoad() override;

    // The rotation each row stores, for the layout in force.
    const std::vector<int64_t>& rowRotations() const { return rotations_; }
    bool isStopMotionLayout() const { return rotations_.size() == 4; }

    QListWidget* TableView_Rotate = nullptr;
    QStringList arrayRotateItems;

protected:
    void applyRow(int row) override;

private:
    std::vector<int64_t> rotations_;
};
