// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ConnectionIndicator.h"

#include <QLabel>

#include "app/BarButton.h"
#include "app/ImageProvider.h"
#include "platform/Storyboard.h"

// Switches the indicator between connected and disconnected by showing one button and hiding the
// other, with the icon following. setUp puts it in the disconnected look; either button's action
// opens the same chooser.
void ConnectionIndicator::setUp() const {
    for (BarButton* b : {disconnect, connect}) {
        b->setCanSelected(false);
        b->setHasBorder(false);
    }
    disconnect->show();
    connect->hide();
    icon->clear();
}

void ConnectionIndicator::openChooserOnPress(QWidget* owner) const {
    // With owner as the context, the connections end when it is destroyed.
    for (BarButton* b : {disconnect, connect})
        QObject::connect(b, &BarButton::action, owner, [owner] {
            if (Storyboard::hasSegue("SelectConnection_Segue")) Storyboard::performSegue("SelectConnection_Segue", owner);
        });
}

void ConnectionIndicator::showConnected(int connectionType) const {
    disconnect->hide();
    connect->show();
    icon->show();
    static const char* const images[] = {"Link_USB", "Link_WiFi_AP", "Link_WiFi_STA"};
    // Any other type leaves the label's previous picture in place.
    if (connectionType >= 0 && connectionType <= 2) setNamedImage(icon, QString::fromLatin1(images[connectionType]));
}

void ConnectionIndicator::showDisconnected() const {
    disconnect->show();
    connect->hide();
    icon->hide();
    icon->clear();
}
