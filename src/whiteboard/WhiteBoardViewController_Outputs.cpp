// SPDX-License-Identifier: GPL-3.0-or-later
// The whiteboard's output-file panel: the shared panel under this window's
// outlet names, refreshed after each snapshot and finished recording.

#include "app/OutputFilePanel.h"
#include "platform/MainThreadGate.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/WhiteBoardViewController.h"

OutputFilePanel* WhiteBoardViewController::outputPanel() const { return ui->OutputPanel_RSide; }

void WhiteBoardViewController::update_TableView_Output() {
    QPointer<WhiteBoardViewController> self(this);
    mainGate_->runAndWait([self] {
        if (self) self->outputPanel()->update_TableView_Output();
    });
}
