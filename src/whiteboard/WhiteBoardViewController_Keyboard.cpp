// SPDX-License-Identifier: GPL-3.0-or-later
// Keys of the whiteboard: the application-wide listener sees the key presses
// of our windows and hands them to the whiteboard's rules; the controller
// does the Tab search and the removal of the selected objects. In the
// whiteboard's window the keys are a text's while it is being edited, the
// whiteboard's otherwise; Tab is a focus move there only without the select
// tool and outside a text.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>

#include "annotation/AnnotationCodes.h"
#include "annotation/AnnotationObject.h"
#include "app/GlobalVar.h"
#include "app/MyWBPageObjs.h"
#include "platform/KeyboardReport.h"
#include "platform/SysLog.h"
#include "ui_WhiteBoardViewController.h"
#include "whiteboard/MyWBViews.h"
#include "whiteboard/WBPageAccess.h"
#include "whiteboard/WhiteBoardKeys.h"
#include "whiteboard/WhiteBoardViewController.h"

namespace {
// Keys typed into a text field stay the field's.
bool isTextInput(QObject* focus) {
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QAbstractSpinBox*>(focus);
}

bool isTab(const QKeyEvent& press) { return press.key() == Qt::Key_Tab || press.key() == Qt::Key_Backtab; }
}  // namespace

void WhiteBoardViewController::startKeyboardListener() {
    if (keyboardFilter_ && keyboardFilter_->isListening()) return;
    if (!keyboardFilter_) {
        keyboardFilter_ = new KeyboardListener(
            [](const uint8_t* report, size_t length, const QKeyEvent&) {
                WhiteBoardKeys::handleReport(report, length, 0);
            },
            this);
        keyboardFilter_->setRouter([this](QObject* win, QObject* focus, const QKeyEvent& press) {
            using Route = KeyboardListener::Route;
            if (win != static_cast<QObject*>(window()->windowHandle()))
                return isTextInput(focus) ? Route::Ignore : Route::Report;
            if (isTab(press)) {
                // Tab leaves the text being edited; with the select tool it is the
                // object search, otherwise it takes the keyboard to the next control.
                if (editingTextField()) {
                    endTextEditing();
                    return Route::Keep;
                }
                return gv().isWB_BSideSelected_Select() ? Route::Keep : Route::Report;
            }
            if (editingTextField() || isTextInput(focus)) return Route::Ignore;
            return Route::Report;
        });
    }
    if (!keyboardFilter_->start()) {
        SysLog("< IOHIDManagerOpen failed. >");
        WriteLogFile("< IOHIDManagerOpen failed. >\n");
        return;
    }
    WriteLogFile("< IOHIDManagerOpen success. >\n");
}

void WhiteBoardViewController::stopKeyboardListener() {
    if (!keyboardFilter_) return;
    delete keyboardFilter_;
    keyboardFilter_ = nullptr;
}

bool WhiteBoardViewController::isKeyboardListening() const { return keyboardFilter_ && keyboardFilter_->isListening(); }

void WhiteBoardViewController::searchObj_withKeyTab() {
    auto& g = gv();
    WriteLogFile("< search obj(s) with tab key... >\n");
    const auto page = shownWBPage();
    if (!page) return;
    const WBObjList& objs = page->arrayWBObjs;
    if (objs.empty()) {
        SysLog("< No object. >");
        return;
    }
    long last = -1;
    for (const auto& s : listItems(g.arrayWBSelectObjs())) {
        last = std::max(last, long(s->indexOfWBObjs));
        if (s->indexOfWBObjs >= 0 && size_t(s->indexOfWBObjs) < objs.size())
            objs[size_t(s->indexOfWBObjs)]->isObjSelected = false;
    }
    g.setArrayWBSelectObjs(makeList<MyWBSelectObj>({}));
    const long n = long(objs.size());
    long start = last + 1;
    if (start >= n) start = 0;
    for (long step = 0; step < n; ++step) {
        const long i = (start + step) % n;
        const auto& o = objs[size_t(i)];
        if (!o || o->nObjType == WBObjTypeCode::DisappearInk || o->nObjType == WBObjTypeCode::Reserved) continue;
        o->isObjSelected = true;
        g.setArrayWBSelectObjs(makeList<MyWBSelectObj>({makeWBSelectRecord(*o, i)}));
        break;
    }
    ui->View_PaintPageObjs->update();
    ui->View_DispDragImage->setNeedsDisplay();
}

void WhiteBoardViewController::delete_SelectObjs_withKeyDel() {
    auto& g = gv();
    WriteLogFile("< delete select obj(s) with command+delete key... >\n");
    const auto page = shownWBPage();
    if (!page) return;
    const auto selection = listItems(g.arrayWBSelectObjs());
    if (selection.empty()) return;
    std::vector<int64_t> indexes;
    for (const auto& s : selection) indexes.push_back(s->indexOfWBObjs);
    // Highest first, so that a removal never shifts an index still to come.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    WBObjList& objs = page->arrayWBObjs;
    for (int64_t i : indexes) {
        if (i < 0 || size_t(i) >= objs.size()) continue;
        if (objs[size_t(i)]) removeObjectViews(*objs[size_t(i)]);
        objs.erase(objs.begin() + i);
    }
    g.setArrayWBSelectObjs(makeList<MyWBSelectObj>({}));
    ui->View_PaintPageObjs->update();
    ui->View_DispDragImage->setNeedsDisplay();
    // A removal is a finished edit: the page picture follows.
    refreshShownPage();
}
