// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the whiteboard's page list: the page's picture, its number and,
// on the selected row, the buttons that move, add and delete pages. A plain
// container of outlets; the page list fills it and wires its buttons.

#include <QImage>
#include <QWidget>
#include <memory>

namespace Ui { class WBTempPageCellView; }
class BarButton;
class QLabel;

class WBTempPageCellView : public QWidget {
    Q_OBJECT
public:
    explicit WBTempPageCellView(QWidget* parent = nullptr);
    ~WBTempPageCellView() override;

    // Shows row `row`'s number ("%ld" of row + 1) and the page picture.
    void showPage(int row, const QImage& thumb);

    QLabel* ImageView_Page = nullptr;
    QLabel* TextField_PageNum = nullptr;
    QLabel* Label_FuncBG = nullptr;
    BarButton* Button_Func_MoveUp = nullptr;
    BarButton* Button_Func_MoveDown = nullptr;
    BarButton* Button_Func_AddPage = nullptr;
    BarButton* Button_Func_Delete = nullptr;

private:
    std::unique_ptr<Ui::WBTempPageCellView> ui;
};
