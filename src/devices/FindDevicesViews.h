// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small views of the device search sheets: the spinner and the table cells
// of the access-point and station-mode tables.

#include <QLabel>
#include <QString>
#include <QWidget>

class QTimer;

// A busy spinner drawn in one solid colour with its own alpha.
class ProgressIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit ProgressIndicatorView(QWidget* parent = nullptr);
    void setTint(const QColor& color);
    QColor tint() const { return tint_; }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer* timer_;
    QColor tint_;
    int step_ = 0;
};

// Row of the access-point table (identifier "AP_SSID").
class WiFiAPSSID_TableCellView : public QWidget {
    Q_OBJECT
public:
    explicit WiFiAPSSID_TableCellView(QWidget* parent = nullptr);
    QLabel* TextField_APSSID;
    QLabel* ImageView_APSSID_Connect;
    QLabel* ImageView_APSSID_Security;
    QLabel* ImageView_APSSID_Signal;
};

// Column "Name" of the station-mode table.
class WiFiSTAName_TableCellView : public QWidget {
    Q_OBJECT
public:
    explicit WiFiSTAName_TableCellView(QWidget* parent = nullptr);
    QLabel* TextField_Name;
};

// Column "IP" of the station-mode table.
class WiFiSTAIP_TableCellView : public QWidget {
    Q_OBJECT
public:
    explicit WiFiSTAIP_TableCellView(QWidget* parent = nullptr);
    QLabel* TextField_IP;
};

// Shows a named image of the image provider ("Signal_4_Hover")
// and remembers its name in the "imageName" property.
void setBundleImage(QLabel* view, const QString& imageName);
