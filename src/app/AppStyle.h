// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// The platform's style as it is, but for the tool-bar extension arrows every
// menu bar asks for when it is made: Qt reads those built-in PNGs letting
// every image plug-in look at them first, which loads them all (and the
// libraries behind them) into a program that may never open a picture. The
// same files are read here as PNG by name, so the arrows are the same pixels,
// in either direction.
class AppStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
