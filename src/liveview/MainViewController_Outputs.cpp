// SPDX-License-Identifier: GPL-3.0-or-later
// The output services of the live view that its set-up and frame road call:
// the right panel with the output-file list. The bottom bar, stop motion and
// the recorder have files of their own.

#include <QEvent>
#include <QGridLayout>

#include "app/FindMyOutput.h"
#include "app/OutputFilePanel.h"
#include "app/GlobalVar.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/MainViewController.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {

// Calls back when the watched widget changes size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), onResize_(std::move(onResize)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) onResize_();
        return false;
    }

private:
    std::function<void()> onResize_;
};
}  // namespace

void MainViewController::initializeUI_View_RSide() {
    OutputFilePanel* panel = ui->OutputPanel_RSide;
    // The panel lies over the right edge of the picture, so its slide never
    // resizes the preview.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        const int at = grid->indexOf(ui->View_Preview);
        if (at >= 0) {
            grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
            grid->removeWidget(ui->View_Preview);
            grid->addWidget(ui->View_Preview, row, column, rowSpan, 2);
        }
        grid->removeWidget(panel);
        grid->addWidget(panel, 1, 2, 1, 1, Qt::AlignRight);
        // Room the left tool bar gives up (record and stop-motion panels) goes to the picture.
        grid->setColumnStretch(column, 1);
    }
    panel->raise();
    if (!rsidePanelConnected_) {
        rsidePanelConnected_ = true;
        connect(panel, &OutputFilePanel::panelShownChanged, this, [this] { layoutPreviewArea(); });
        // The grid can resize the preview without the window changing size
        // (its first layout pass): that is a resize of the picture all the same.
        // A window resize has its own path.
        watchResize(ui->View_Preview, [this, last = std::make_shared<QSize>(size())] {
            const bool sameWindow = size() == *last;
            *last = size();
            if (loaded_ && sameWindow) mainViewWindowDidEndLiveResize();
        });
    }
    panel->initialize();
}

void MainViewController::watchResize(QWidget* watched, std::function<void()> onResize) {
    watched->installEventFilter(new ResizeWatcher(this, std::move(onResize)));
}

OutputFilePanel* MainViewController::outputPanel() const { return ui->OutputPanel_RSide; }

void MainViewController::display_View_RSide() { ui->OutputPanel_RSide->display_View_RSide(); }

void MainViewController::hidden_View_RSide() { ui->OutputPanel_RSide->hidden_View_RSide(); }

void MainViewController::update_TableView_Output() {
    // Writers on other threads hand the refresh over and wait for it.
    runOnMainThread([this] { ui->OutputPanel_RSide->update_TableView_Output(); }, true);
}

void MainViewController::reloadTableView_Output() { ui->OutputPanel_RSide->reloadData(); }

void MainViewController::funcTableView_Output_doubleClick() { ui->OutputPanel_RSide->funcTableView_Output_doubleClick(); }
