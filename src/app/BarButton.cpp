// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BarButton.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <utility>

// Draws and drives a button from a state number. Mouse, keyboard and focus handlers choose the
// state, updateButtonApperaceWithState copies that state's colours, widths and image into the
// applied fields, and paintEvent draws from those. A completed click settles the state first and
// sends action from a zero timer afterwards, so receivers see the new state. The mouse and key
// handlers do not call QPushButton's, so they send action and not clicked().
QColor colorWithRGB(uint32_t rgb) {
    // Masking after the shift keeps one byte: for 0x6482FA, rgb >> 8 is 0x6482, the mask leaves
    // 0x82 (130), and 130 / 255 gives about 0.51.
    auto channel = [](uint32_t v) { return static_cast<float>(static_cast<double>(v & 0xFF) / 255.0); };
    return QColor::fromRgbF(channel(rgb >> 16), channel(rgb >> 8), channel(rgb), 1.0f);
}

BarButton::BarButton(QWidget* parent) : QPushButton(parent) { commonInitialize(); }

BarButton::BarButton(const QString& title, QWidget* parent) : QPushButton(title, parent) { commonInitialize(); }

void BarButton::commonInitialize() {
    const uint32_t border[4] = {0xC4C5CC, 0xC4C5CC, 0xC4C5CC, 0x6482FA};
    const uint32_t title[4] = {0x616266, 0x616266, 0x616266, 0x5574F2};
    const uint32_t fill[4] = {0xF2F3FA, 0xF2F3FA, 0xE8E9EB, 0xE0E7FF};
    for (int i = 0; i < 4; ++i) {
        borderColor_[i] = colorWithRGB(border[i]);
        titleColors_[i] = colorWithRGB(title[i]);
        fill_[i] = colorWithRGB(fill[i]);
        borderWidth_[i] = kDefaultBorderWidth[i];
    }
    canSelected_ = true;
    setFlat(true);
    // Reached by Tab, never by a click: a click leaves the keyboard where it was
    // (a text being written on the page keeps it).
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, false);
    appliedTitle_ = titleColors_[0];
    // Called directly because setButtonState(0) would return early, the state being 0 already, and
    // leave the applied colours unset.
    updateButtonApperaceWithState(buttonState_);
}

void BarButton::setButtonState(uint64_t state) {
    // Setting the same state again redraws nothing, so a colour or image changed for the current
    // state needs updateButtonApperaceWithState to show.
    if (state == buttonState_) return;
    buttonState_ = state;
    selected_ = (state == 3);
    updateButtonApperaceWithState(state);
}

// Turning this off does not deselect: a button in state 3 stays there, and clicks no longer change
// it, until setButtonState is called.
void BarButton::setCanSelected(bool on) {
    canSelected_ = on;
    updateButtonApperaceWithState(buttonState_);
}

void BarButton::setHasBorder(bool on) {
    hasBorder_ = on;
    updateButtonApperaceWithState(buttonState_);
}

void BarButton::setTitle(const QString& title) {
    setText(title);
    appliedTitle_ = titleColors_[0];
    update();
}

void BarButton::updateButtonApperaceWithState(uint64_t state) {
    ++redraws_;
    // A state above 3 has no entry in the arrays. Invalid colours make paintEvent skip the fill
    // and the border and take the title colour from the palette; the image stays.
    if (state > 3) {
        appliedTitle_ = appliedFill_ = appliedBorderColor_ = QColor();
        appliedBorderWidth_ = appliedCorner_ = 0;
        update();
        return;
    }
    const int s = static_cast<int>(state);
    // A state without an image keeps the one already shown, so a normal image alone serves all
    // four states.
    if (!images_[s].isNull()) {
        // The size hints depend on the image's size, so the layout is asked again only when that
        // changes, not on every hover.
        const bool resized = defaultImage_.deviceIndependentSize() != images_[s].deviceIndependentSize();
        defaultImage_ = images_[s];
        if (resized) updateGeometry();
    }
    if (!text().isEmpty()) appliedTitle_ = titleColors_[s];
    if (hasBorder_) {
        appliedCorner_ = corner_[s];
        appliedBorderWidth_ = borderWidth_[s];
        appliedBorderColor_ = borderColor_[s];
    } else {
        appliedCorner_ = 0;
        appliedBorderWidth_ = 0;
        appliedBorderColor_ = Qt::transparent;
    }
    appliedFill_ = fill_[s];
    update();
}

// Images that the callback sets reach defaultImage_ only through updateButtonApperaceWithState, so
// it has to get there for them to show.
void BarButton::makeImagesNow() const {
    if (!imagesToMake_) return;
    // Moved out before it runs: setImage clears imagesToMake_, which would destroy the function
    // while it is running, and a nested call must find nothing left to do.
    const std::function<void()> make = std::move(imagesToMake_);
    imagesToMake_ = nullptr;
    make();
}

QSize BarButton::sizeHint() const {
    makeImagesNow();
    QSize hint = QPushButton::sizeHint();
    if (text().isEmpty() || defaultImage_.isNull()) return hint;
    const QSize image = defaultImage_.deviceIndependentSize().toSize();
    // A title hint of 60 by 24 with a 16 by 16 image gives 60 + 16 + 2 * 6 = 88 wide and 24 high.
    return QSize(hint.width() + image.width() + 2 * kImageTitleMargin, std::max(hint.height(), image.height()));
}

QSize BarButton::minimumSizeHint() const {
    makeImagesNow();
    QSize hint = QPushButton::minimumSizeHint();
    if (text().isEmpty() || defaultImage_.isNull()) return hint;
    return QSize(hint.width() + defaultImage_.deviceIndependentSize().toSize().width() + 2 * kImageTitleMargin, hint.height());
}

void BarButton::paintEvent(QPaintEvent*) {
    makeImagesNow();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path moves in by half the border width; a border of 2
    // then stays within the widget.
    QRectF r = QRectF(rect()).adjusted(appliedBorderWidth_ / 2, appliedBorderWidth_ / 2, -appliedBorderWidth_ / 2,
                                       -appliedBorderWidth_ / 2);
    QPainterPath path;
    path.addRoundedRect(r, appliedCorner_, appliedCorner_);
    if (appliedFill_.isValid()) p.fillPath(path, appliedFill_);
    if (appliedBorderWidth_ > 0 && appliedBorderColor_.isValid()) {
        p.setPen(QPen(appliedBorderColor_, appliedBorderWidth_));
        p.drawPath(path);
    }
    QRect content = rect();
    const bool titled = !text().isEmpty();
    // A disabled button shows its image and title faded, so the user can
    // see that a press will do nothing.
    if (!isEnabled()) p.setOpacity(kDisabledOpacity);
    if (!defaultImage_.isNull()) {
        // Sizes in points: a pixmap made for a denser screen shows at its own size.
        const QSize own = defaultImage_.deviceIndependentSize().toSize();
        // Only an image too large for the button is scaled: 40 by 20 in a 20 by 20 button becomes
        // 20 by 10. Smaller ones keep their own size.
        QSize sz = own.scaled(content.size(), Qt::KeepAspectRatio);
        if (own.width() <= content.width() && own.height() <= content.height()) sz = own;
        QRect target(QPoint(0, 0), sz);
        target.moveCenter(content.center());
        // With a title the image leads it on the left.
        if (titled) target.moveLeft(content.left() + kImageTitleMargin);
        p.drawPixmap(target, defaultImage_);
        if (titled) content.setLeft(target.right() + kImageTitleMargin);
    }
    if (titled) {
        p.setPen(appliedTitle_.isValid() ? appliedTitle_ : palette().color(QPalette::ButtonText));
        p.drawText(content, (defaultImage_.isNull() ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, text());
    }
    if (hasFocus() && keyboardFocus_) {
        // The keyboard's place: a frame in the focus colour inside the edge.
        p.setOpacity(1.0);
        p.setPen(QPen(kFocusFrameColor, kFocusFrameWidth));
        p.setBrush(Qt::NoBrush);
        // With a width of 2 the inset is 2, so the frame covers the band from 1 to 3 inside the
        // edge.
        const double inset = kFocusFrameWidth / 2 + 1;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), appliedCorner_, appliedCorner_);
    }
}

void BarButton::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    if (k != Qt::Key_Space && k != Qt::Key_Return && k != Qt::Key_Enter) {
        e->ignore();
        return;
    }
    // Only a button the keyboard was seen to reach: the focus a window gives
    // its first control when it opens is no place to press.
    if (e->isAutoRepeat() || !isEnabled() || !keyboardFocus_) return;
    // Remembered so that only a release whose press began here clicks.
    keyPressed_ = true;
    if (!selected_) setButtonState(2);
}

void BarButton::keyReleaseEvent(QKeyEvent* e) {
    const int k = e->key();
    if (k != Qt::Key_Space && k != Qt::Key_Return && k != Qt::Key_Enter) {
        e->ignore();
        return;
    }
    // Clears the mark as it tests it, so one press gives at most one click.
    if (e->isAutoRepeat() || !std::exchange(keyPressed_, false)) return;
    performClick();
}

void BarButton::focusInEvent(QFocusEvent* e) {
    QPushButton::focusInEvent(e);
    // Shown when the keyboard brought the focus, and again when the window or
    // the pop-up it left hands it back; not for the first control of a window
    // just opened.
    const Qt::FocusReason r = e->reason();
    keyboardFocus_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason ||
                     ((r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason) && keyboardFocus_);
    update();
}

void BarButton::focusOutEvent(QFocusEvent* e) {
    QPushButton::focusOutEvent(e);
    // Switching windows or opening a pop-up keeps the mark, which focusInEvent needs to show the
    // frame again on return.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) keyboardFocus_ = false;
    // The key's release will go elsewhere once focus is lost, so the press is cancelled and its
    // look undone here.
    if (std::exchange(keyPressed_, false) && !selected_) setButtonState(hover_ ? 1 : 0);
    update();
}

void BarButton::performClick() {
    if (!isEnabled()) return;
    if (canSelected_) {
        setButtonState(selected_ ? 0 : 3);
    } else if (!selected_) {
        setButtonState(hover_ ? 1 : 0);
    }
    // The action runs after the current handler has returned, so a receiver may delete the button
    // or open a dialog. If the button goes first, nothing is sent.
    QPointer<BarButton> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) emit self->action(self);
    });
}

void BarButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    if (isEnabled() && !selected_) setButtonState(1);
}

void BarButton::leaveEvent(QEvent*) {
    hover_ = false;
    // Not tied to isEnabled(), so a button disabled under the pointer still loses its hover look.
    if (!selected_) setButtonState(0);
}

void BarButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (isEnabled() && !selected_) setButtonState(2);
}

void BarButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (!isEnabled()) return;
    if (canSelected_ && hover_) {
        setButtonState(selected_ ? 0 : 3);
    } else if (!selected_) {
        // Goes to normal even with the pointer still over the button, where performClick would
        // choose hover; the next enter brings hover back.
        setButtonState(0);
    }
    // A release counts as a click only while hover_ is set.
    if (hover_ && isEnabled()) {
        QPointer<BarButton> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) emit self->action(self);
        });
    }
}
