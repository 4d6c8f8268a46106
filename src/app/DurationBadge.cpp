// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DurationBadge.h"

#include <QEvent>
#include <QLabel>

#include "platform/Localized.h"

namespace {

// Styles the recording duration badge and hangs a warning notice under it. showFallingBehind finds
// the notice by object name among the badge's siblings, or makes it on first need; from then on
// the notice follows the badge through an event filter.
constexpr int kNoticeGap = 4;

// A sibling of the badge, so that it is not clipped to the badge's box.
class FallingBehindNotice : public QLabel {
public:
    explicit FallingBehindNotice(QWidget* badge) : QLabel(badge->parentWidget()), badge_(badge) {
        setObjectName(QStringLiteral("Label_FallingBehind"));
        setText(Localized("Recording_FallingBehind"));
        setAlignment(Qt::AlignCenter);
        setMargin(4);
        setStyleSheet(QStringLiteral("border-radius: 5px; background: rgba(200, 120, 0, 220); color: white;"));
        badge->installEventFilter(this);
        hide();
    }
    void place() {
        adjustSize();
        const QRect b = badge_->geometry();
        // QRect::bottom() is the last row inside: a badge at y 10, 20 high, ends at 29, so the
        // notice starts at 29 + 1 + 4 = 34.
        move(b.center().x() - width() / 2, b.bottom() + 1 + kNoticeGap);
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == badge_) {
            // Showing the badge again does not bring the notice back; that takes another
            // showFallingBehind call.
            if (e->type() == QEvent::Hide) hide();
            else if (e->type() == QEvent::Move || e->type() == QEvent::Resize) place();
        }
        // Only watches: the badge still handles its own events.
        return false;
    }

private:
    QWidget* badge_;
};

}  // namespace

void styleDurationBadge(QLabel* label, int cornerRadius) {
    if (!label) return;
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        QString("border-radius: %1px; background: rgba(40, 40, 40, 200); color: white;").arg(cornerRadius));
}

void showFallingBehind(QWidget* badge, bool behind) {
    if (!badge || !badge->parentWidget()) return;
    // Only the notice has its name among the badge's siblings.
    auto* notice = static_cast<FallingBehindNotice*>(
        badge->parentWidget()->findChild<QLabel*>(QStringLiteral("Label_FallingBehind"), Qt::FindDirectChildrenOnly));
    if (!notice) {
        if (!behind) return;
        notice = new FallingBehindNotice(badge);
    }
    // A hidden badge gets no notice, even when behind is true.
    if (behind && badge->isVisible()) {
        notice->place();
        notice->show();
    } else {
        notice->hide();
    }
}
