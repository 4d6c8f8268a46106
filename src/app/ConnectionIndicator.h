// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The left bar's connection indicator, the same in the live view and the split
// screen: a disconnect button, a connect button and the connection-type icon.

class BarButton;
class QLabel;
class QWidget;

struct ConnectionIndicator {
    BarButton* disconnect;
    BarButton* connect;
    QLabel* icon;

    // Not selectable, borderless, the disconnect button shown and no icon.
    void setUp() const;
    // Either button opens the connection chooser over `owner`; wire once.
    void openChooserOnPress(QWidget* owner) const;
    // The connect button and the icon of the connection type (0 USB, 1 AP, 2 station).
    void showConnected(int connectionType) const;
    void showDisconnected() const;
};
