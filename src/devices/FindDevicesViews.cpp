// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/FindDevicesViews.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QtMath>

#include "app/ImageProvider.h"

namespace {
// Twelve steps of 80 ms make one full turn last 960 ms.
constexpr int kSpokes = 12;
constexpr int kSpinnerFrameMs = 80;

QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);  // camera and network names are shown as typed
    return l;
}

QLabel* imageLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedSize(18, 16);
    l->setScaledContents(true);  // both axes scaled independently
    return l;
}
}  // namespace

// The timer is created but not started, so the spinner stands still until startAnimation. Each
// tick moves step_ on by one, from 11 back to 0, and asks for a repaint.
ProgressIndicatorView::ProgressIndicatorView(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)), tint_(Qt::gray) {
    timer_->setInterval(kSpinnerFrameMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
    setMinimumSize(16, 16);
}

void ProgressIndicatorView::setTint(const QColor& color) {
    tint_ = color;
    update();
}

void ProgressIndicatorView::startAnimation() { timer_->start(); }
// Keeps step_ as it is: the spinner remains visible in its last position and a later start goes on
// from there.
void ProgressIndicatorView::stopAnimation() { timer_->stop(); }
bool ProgressIndicatorView::isAnimating() const { return timer_->isActive(); }

void ProgressIndicatorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    // A 24-pixel square gives outer 12, inner 5.4 and a pen of 2.4; below 15 pixels the pen stays
    // at 1.5 so the spokes do not vanish.
    const qreal outer = side / 2.0, inner = outer * 0.45, pen = qMax<qreal>(1.5, side / 10.0);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is opaque; the trail fades behind it.
        const int age = (step_ - i + kSpokes) % kSpokes;
        QColor c = tint_;
        // Age 0 gives alpha 1.0 and age 11 about 0.22, so even the oldest spoke can be seen. This
        // replaces any alpha the tint itself has.
        c.setAlphaF(1.0 - age / qreal(kSpokes) * 0.85);
        p.setPen(QPen(c, pen, Qt::SolidLine, Qt::RoundCap));
        const qreal a = 2 * M_PI * i / kSpokes;
        // With y growing downwards, the minus sign puts spoke 0 at the top and runs the rest
        // clockwise, spoke 3 pointing right. The outer end stops half a pen short so that its
        // round cap stays inside the widget.
        p.drawLine(QPointF(qSin(a) * inner, -qCos(a) * inner), QPointF(qSin(a) * (outer - pen / 2), -qCos(a) * (outer - pen / 2)));
    }
}

WiFiAPSSID_TableCellView::WiFiAPSSID_TableCellView(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    ImageView_APSSID_Connect = imageLabel(this, "ImageView_APSSID_Connect");
    TextField_APSSID = plainLabel(this, "TextField_APSSID");
    ImageView_APSSID_Security = imageLabel(this, "ImageView_APSSID_Security");
    ImageView_APSSID_Signal = imageLabel(this, "ImageView_APSSID_Signal");
    row->addWidget(ImageView_APSSID_Connect);
    // The stretch gives the name all spare width, which keeps the fixed-size security and signal
    // icons at the right edge.
    row->addWidget(TextField_APSSID, 1);
    row->addWidget(ImageView_APSSID_Security);
    row->addWidget(ImageView_APSSID_Signal);
    // These two images are the same for every row; the signal image is not set here, since it
    // depends on the network.
    setBundleImage(ImageView_APSSID_Connect, QStringLiteral("AP_Connected"));
    setBundleImage(ImageView_APSSID_Security, QStringLiteral("AP_Security"));
}

WiFiSTAName_TableCellView::WiFiSTAName_TableCellView(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    TextField_Name = plainLabel(this, "TextField_Name");
    row->addWidget(TextField_Name);
}

WiFiSTAIP_TableCellView::WiFiSTAIP_TableCellView(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    TextField_IP = plainLabel(this, "TextField_IP");
    row->addWidget(TextField_IP);
}

void setBundleImage(QLabel* view, const QString& imageName) {
    // The stored name is what gets compared, so repeated refreshes of a row do not load the same
    // image again.
    if (view->property("imageName").toString() == imageName) return;
    view->setProperty("imageName", imageName);
    setNamedImage(view, imageName);
}
