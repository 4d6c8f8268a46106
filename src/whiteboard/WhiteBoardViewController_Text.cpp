// SPDX-License-Identifier: GPL-3.0-or-later
// Text objects: a press with the Text tool makes one with its own field over
// the page; the field grows with its text and goes with its object when its
// editing ends empty. Which field is being edited is the whiteboard's own
// state: the keyboard focus also leaves a field when a panel or another
// application takes the keyboard, and that ends no editing.

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>

#include <algorithm>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {
// A new field is this big, the press point the middle of its left edge.
constexpr double kNewFieldSize = 26;
// A text object's outer box lies this far around its field.
constexpr double kTextFrameMargin = 5;
// Room the field needs beside its letters (frame and cursor).
constexpr int kFieldTextRoom = 10;
constexpr int kFieldLineRoom = 6;

QString fieldStyle(bool bordered, const QColor& c) {
    return QString("QLineEdit { background: transparent; color: rgba(%1, %2, %3, %4); border: %5; padding: 0px; }")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha())
        .arg(bordered ? QStringLiteral("1px solid rgb(128, 128, 128)") : QStringLiteral("none"));
}

std::shared_ptr<MyWBObj> objectOfField(const QLineEdit* field) {
    const auto page = shownWBPage();
    if (!page || !field) return nullptr;
    for (const auto& o : page->arrayWBObjs)
        if (o && o->textFieldObj.data() == field) return o;
    return nullptr;
}
}  // namespace

void WhiteBoardViewController::setTextFieldColour(QLineEdit* field, const QColor& c) {
    QPalette pal = field->palette();
    pal.setColor(QPalette::Text, c);
    field->setPalette(pal);
    field->setStyleSheet(fieldStyle(field->property("wbBordered").toBool(), c));
}

void WhiteBoardViewController::createTextObject(Point p) {
    auto& g = gv();
    const auto page = shownWBPage();
    if (!page) return;
    auto o = std::make_shared<MyWBObj>();
    g.setMyWBObj(o);
    o->nObjType = WBObjTypeCode::Text;
    const QColor well = drawingColor();
    o->objColor = QColor::fromRgbF(well.redF(), well.greenF(), well.blueF(), well.alphaF());
    o->nObjThickness = g.nWB_BSideSelected_Thickness();
    o->isObjSelected = false;

    QWidget* layer = ui->View_PaintPageObjs;
    auto* field = new QLineEdit(layer);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setFont(defaultFont);
    field->setProperty("wbBordered", true);
    setTextFieldColour(field, o->objColor);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setAcceptDrops(false);  // pictures dropped on a field go to the page
    // Out of the window's Tab chain: Tab is the whiteboard's object search.
    field->setFocusPolicy(Qt::ClickFocus);
    field->setGeometry(toTopLeft(makeRect(p.x, p.y - kNewFieldSize / 2, kNewFieldSize, kNewFieldSize), layer->height())
                           .toRect());
    field->installEventFilter(this);
    connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    connect(field, &QLineEdit::returnPressed, this, [this, field] {
        if (field == editingTextField()) endTextEditing();
    });
    o->textFieldObj = field;
    field->show();
    beginTextEditing(field);
    field->setFocus(Qt::OtherFocusReason);

    o->rect_textFieldObj = fromTopLeft(QRectF(field->geometry()), layer->height());
    const Rect r = o->rect_textFieldObj;
    o->setOuterBox(makeRect(r.origin.x - kTextFrameMargin, r.origin.y - kTextFrameMargin,
                            r.size.width + 2 * kTextFrameMargin, r.size.height + 2 * kTextFrameMargin));
    page->arrayWBObjs.push_back(o);
    g.setIndexOfWBObjProcess_beforeMouseUp(int64_t(page->arrayWBObjs.size()) - 1);
}

void WhiteBoardViewController::fitTextField(MyWBObj& o) {
    auto* field = qobject_cast<QLineEdit*>(o.textFieldObj.data());
    if (!field) return;
    const double layerH = ui->View_PaintPageObjs->height();
    const Rect before = fromTopLeft(QRectF(field->geometry()), layerH);
    const QFontMetrics fm(field->font());
    const QString text = field->text().isEmpty() ? QStringLiteral(" ") : field->text();
    const Rect after = makeRect(before.origin.x, before.origin.y, fm.horizontalAdvance(text) + kFieldTextRoom,
                                fm.height() + kFieldLineRoom);
    field->setGeometry(toTopLeft(after, layerH).toRect());
    o.rect_textFieldObj = fromTopLeft(QRectF(field->geometry()), layerH);
    const Rect r = o.rect_textFieldObj;
    o.setOuterBox(makeRect(r.origin.x - kTextFrameMargin, r.origin.y - kTextFrameMargin,
                           r.size.width + 2 * kTextFrameMargin, r.size.height + 2 * kTextFrameMargin));
}

void WhiteBoardViewController::controlTextDidChange(QLineEdit* field) {
    SysLog("< * controlTextDidChange * >");
    const auto o = objectOfField(field);
    if (!o) return;
    SysLog(QString("< String:%1 >").arg(field->text()));
    fitTextField(*o);
    refreshShownPage();
}

void WhiteBoardViewController::controlTextDidEndEditing(QLineEdit* field) {
    SysLog("< * controlTextDidEndEditing * >");
    const auto o = objectOfField(field);
    if (!o) return;
    SysLog(QString("< string:%1 >").arg(field->text()));
    if (field->property("wbBordered").toBool()) {
        field->setProperty("wbBordered", false);
        setTextFieldColour(field, field->palette().color(QPalette::Text));
    }
    if (field->text().isEmpty()) {
        removeEmptyTextObject(*o);
        return;
    }
    // The page picture that exports write shows the text as the screen now
    // does: without the editing frame and the cursor.
    refreshShownPage(false);
}

void WhiteBoardViewController::removeEmptyTextObject(MyWBObj& obj) {
    const auto page = shownWBPage();
    if (!page) return;
    // The selection names objects by index: it goes before the list shifts.
    deselectObjs_withUpdateDisplay();
    removeObjectViews(obj);
    auto& objs = page->arrayWBObjs;
    objs.erase(std::remove_if(objs.begin(), objs.end(), [&](const auto& o) { return o.get() == &obj; }), objs.end());
    ui->View_PaintPageObjs->update();
    // Its letters were typed and deleted (the page is unsaved since), or never typed: no change of the page.
    refreshShownPage(false);
}

// ---- the field being edited ---------------------------------------------------------------

QLineEdit* WhiteBoardViewController::editingTextField() const {
    // A field taken off the page (erased, deleted, another page shown) is edited no more.
    return editingField_ && editingField_->parentWidget() == ui->View_PaintPageObjs ? editingField_.data() : nullptr;
}

bool WhiteBoardViewController::isTextFieldInFocus(const QLineEdit* field) const {
    return field && field == editingTextField();
}

void WhiteBoardViewController::beginTextEditing(QLineEdit* field) {
    if (field == editingTextField()) return;
    endTextEditing();
    editingField_ = field;
}

void WhiteBoardViewController::endTextEditing() {
    QPointer<QLineEdit> field = editingTextField();
    editingField_ = nullptr;
    if (!field) return;
    // The keyboard comes back to the whiteboard, also for when its window is active again.
    const QWidget* keyboard = window()->focusWidget();
    if (!keyboard || keyboard == field) setFocus(Qt::OtherFocusReason);
    controlTextDidEndEditing(field);
}

void WhiteBoardViewController::textEditingPressedOn(QWidget* pressed) {
    QLineEdit* field = editingTextField();
    if (!field || !pressed) return;
    if (pressed == field || field->isAncestorOf(pressed)) return;
    if (pressed == ui->Button_ColorOption || ui->Button_ColorOption->isAncestorOf(pressed)) return;
    endTextEditing();
}

bool WhiteBoardViewController::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type t = e->type();
    if (t != QEvent::FocusIn && t != QEvent::FocusOut) return QWidget::eventFilter(watched, e);
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || field->parentWidget() != ui->View_PaintPageObjs) return QWidget::eventFilter(watched, e);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    if (t == QEvent::FocusIn) {
        // A field the user clicks into is edited again.
        beginTextEditing(field);
    } else if (field == editingTextField() && reason != Qt::ActiveWindowFocusReason &&
               reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason) {
        // The keyboard went to something else of this window. After the focus
        // change is done: the end may remove the field.
        QPointer<QLineEdit> f(field);
        QMetaObject::invokeMethod(
            this, [this, f] {
                if (f && f == editingTextField()) endTextEditing();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, e);
}
