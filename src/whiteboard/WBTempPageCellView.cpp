// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/WBTempPageCellView.h"

#include <QLabel>
#include <QPixmap>

#include "app/BarButton.h"
#include "app/ImageProvider.h"
#include "ui_WBTempPageCellView.h"

// Builds one row from its generated form and copies the form's widget pointers into public
// outlets, so outside code reaches the labels and buttons without knowing the form class. The
// function backdrop and its four buttons start hidden, and nothing here shows them again. showPage
// fills the number and the picture, and it may be called repeatedly because each call replaces
// both.
WBTempPageCellView::WBTempPageCellView(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::WBTempPageCellView>()) {
    ui->setupUi(this);
    ImageView_Page = ui->ImageView_Page;
    TextField_PageNum = ui->TextField_PageNum;
    Label_FuncBG = ui->Label_FuncBG;
    Button_Func_MoveUp = ui->Button_Func_MoveUp;
    Button_Func_MoveDown = ui->Button_Func_MoveDown;
    Button_Func_AddPage = ui->Button_Func_AddPage;
    Button_Func_Delete = ui->Button_Func_Delete;
    TextField_PageNum->setTextFormat(Qt::PlainText);
    Label_FuncBG->setStyleSheet("QLabel { background-color: rgba(0, 0, 0, 140); border-radius: 4px; }");
    setBarButtonImages(Button_Func_MoveUp, QStringLiteral("MoveUp"));
    setBarButtonImages(Button_Func_MoveDown, QStringLiteral("MoveDown"));
    setBarButtonImages(Button_Func_AddPage, QStringLiteral("AddPage"));
    setBarButtonImages(Button_Func_Delete, QStringLiteral("DeletePage"));
    for (QWidget* w : {static_cast<QWidget*>(Label_FuncBG), static_cast<QWidget*>(Button_Func_MoveUp),
                       static_cast<QWidget*>(Button_Func_MoveDown), static_cast<QWidget*>(Button_Func_AddPage),
                       static_cast<QWidget*>(Button_Func_Delete)})
        w->hide();
}

// Defined here, where the form class is complete; the header just forward-declares it, and
// unique_ptr needs the full type to delete it.
WBTempPageCellView::~WBTempPageCellView() = default;

void WBTempPageCellView::showPage(int row, const QImage& thumb) {
    TextField_PageNum->setText(QString::number(row + 1));
    // An empty pixmap clears the picture left by an earlier call.
    if (thumb.isNull()) {
        ImageView_Page->setPixmap(QPixmap());
        return;
    }
    // Fits the picture inside the label as it is sized now: 1600 x 900 in a 160 x 120 label
    // becomes 160 x 90. A later resize of the label does not rescale it.
    ImageView_Page->setPixmap(
        QPixmap::fromImage(thumb.scaled(ImageView_Page->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
