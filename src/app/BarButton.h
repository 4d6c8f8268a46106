// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The push button of every tool bar: four looks (0 normal, 1 hover,
// 2 pressed, 3 selected), its own mouse tracking, an optional on/off toggle,
// and its action sent on the next turn of the event loop after a release.

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <cstdint>
#include <functional>

QColor colorWithRGB(uint32_t rgb);

class BarButton : public QPushButton {
    Q_OBJECT
public:
    explicit BarButton(QWidget* parent = nullptr);
    explicit BarButton(const QString& title, QWidget* parent = nullptr);

    uint64_t buttonState() const { return buttonState_; }
    void setButtonState(uint64_t state);
    bool canSelected() const { return canSelected_; }
    void setCanSelected(bool on);
    bool hasBorder() const { return hasBorder_; }
    void setHasBorder(bool on);
    bool selected() const { return selected_; }
    bool hover() const { return hover_; }
    void setTitle(const QString& title);
    QString title() const { return text(); }

    // Per-state looks, index 0 normal, 1 hover, 2 pressed, 3 selected.
    void setCornerRadius(int state, double r) { corner_[idx(state)] = r; }
    void setBorderWidth(int state, double w) { borderWidth_[idx(state)] = w > 0 ? w : kDefaultBorderWidth[idx(state)]; }
    void setBorderColor(int state, const QColor& c) { borderColor_[idx(state)] = c; }
    void setTitleColor(int state, const QColor& c) { titleColors_[idx(state)] = c; }
    void setBackgroundColor(int state, const QColor& c) { fill_[idx(state)] = c; }
    void setNormalImage(const QPixmap& p) { setImage(0, p); }
    void setHoverImage(const QPixmap& p) { setImage(1, p); }
    void setHighlightImage(const QPixmap& p) { setImage(2, p); }
    void setSelectedImage(const QPixmap& p) { setImage(3, p); }
    // Images made when they are first needed: `make` runs once, before the
    // button is painted or measured or its image is asked for, or when
    // makeImagesNow() is called; an image set meanwhile replaces it.
    void setImagesWhenNeeded(std::function<void()> make) { imagesToMake_ = std::move(make); }
    void makeImagesNow() const;
    QColor normalColor() const { return titleColors_[0]; }

    // What the button shows now (for its owner and for tests).
    QColor currentTitleColor() const { return appliedTitle_; }
    QColor currentFillColor() const { return appliedFill_; }
    QColor currentBorderColor() const { return appliedBorderColor_; }
    double currentBorderWidth() const { return appliedBorderWidth_; }
    double currentCornerRadius() const { return appliedCorner_; }
    QPixmap defaultImage() const {
        makeImagesNow();
        return defaultImage_;
    }
    int redrawCount() const { return redraws_; }

    // What a completed click does (the toggle, then the action on the next
    // turn), for the keyboard and the menus; nothing while disabled.
    void performClick();

    void updateButtonApperaceWithState(uint64_t state);
    // A titled button with an image asks for the room of both.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The button's action; sent after a completed click.
    void action(BarButton* sender);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override {}
    // Space, Return and Enter on the focused button are a click.
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    static constexpr double kDefaultBorderWidth[4] = {1, 1, 1, 2};
    static constexpr int kImageTitleMargin = 6;
    static constexpr double kDisabledOpacity = 0.35;
    static constexpr double kFocusFrameWidth = 2;
    static inline const QColor kFocusFrameColor{0x30, 0x60, 0xE0};
    static int idx(int s) { return s < 0 ? 0 : (s > 3 ? 3 : s); }
    void commonInitialize();
    void setImage(int state, const QPixmap& p) {
        imagesToMake_ = nullptr;
        images_[state] = p;
    }
    bool keyPressed_ = false;
    bool keyboardFocus_ = false;  // the focus came from the keyboard: framed, and its keys click

    uint64_t buttonState_ = 0;
    bool canSelected_ = true;
    bool hasBorder_ = false;
    bool selected_ = false;
    bool hover_ = false;
    double corner_[4] = {0, 0, 0, 0};
    double borderWidth_[4] = {1, 1, 1, 2};
    QColor borderColor_[4];
    QColor titleColors_[4];
    QColor fill_[4];
    QPixmap images_[4];
    mutable std::function<void()> imagesToMake_;
    QPixmap defaultImage_;

    QColor appliedTitle_, appliedFill_, appliedBorderColor_;
    double appliedBorderWidth_ = 0, appliedCorner_ = 0;
    int redraws_ = 0;
};
