// SPDX-License-Identifier: GPL-3.0-or-later
// Stop motion in the live view: the panel's opening with its format walk, the
// captures with their Insert/Replace question, the counter and onion skin,
// the thumbnail strip with its edits, and Exit. The movie export is in
// MainViewController_StopMotionExport.cpp.
//
// The frame list changes on the main thread only, and never while a capture
// or an export uses it: those set `stopMotionBusy_`, which refuses Capture,
// Export, the strip's menu and the Delete keys until they end.

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <thread>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "app/OutputFilePanel.h"
#include "app/OutputFileName.h"
#include "app/PushTransition.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/MainViewController.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/FileDialogs.h"
#include "av/ImageFile.h"
#include "platform/Localized.h"
#include "av/PictureWriter.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace SM = StopMotionFrameStore;

namespace {
// Runs the stop motion panel around arrayStopMotionThumbList, whose frames carry a file path and a
// selected mark. The SM functions do the work on the frame files; the code here then brings the
// counter, onion skin, thumbnail strip and the count in gv() into line with the list. A capture
// settles Insert or Replace first, takes and writes its picture on background threads and comes
// back through stopMotionGate_ to finishStopMotionCapture, which changes the list. The strip is
// rebuilt from the list after an edit, and a click in it writes the selection back to the list.
constexpr int kStripSlideMs = 200;
constexpr int kCounterCornerRadius = 10;
constexpr double kOnionSkinAlpha = 0.3;
constexpr int kFrameJpegQuality = 95;
constexpr auto kScrollToItemDelay = std::chrono::milliseconds(500);
// With margins of 5 on each side, 150 x 127 is left inside: the picture takes 100 of the height,
// and 27 remain for the spacing and the number.
constexpr QSize kThumbItemSize{160, 137};
constexpr QSize kThumbPictureSize{150, 100};
// Unselected thumbnails: grey 0.247 at opacity 0.8.
const QColor kThumbGrey = QColor::fromRgbF(0.247f, 0.247f, 0.247f, 0.8f);

// One thumbnail of the strip: the frame's picture and its 1-based number.
class StopMotionThumbItem : public QWidget {
public:
    StopMotionThumbItem(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("kStopMotionThumbItem");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(5, 5, 5, 5);
        ImageView_Thumb = new QLabel(this);
        ImageView_Thumb->setObjectName("ImageView_Thumb");
        ImageView_Thumb->setAlignment(Qt::AlignCenter);
        // A fixed size keeps the number in the same place whatever the shape of the picture.
        ImageView_Thumb->setFixedSize(kThumbPictureSize);
        Label_Thumb = new QLabel(this);
        Label_Thumb->setObjectName("Label_Thumb");
        Label_Thumb->setAlignment(Qt::AlignCenter);
        Label_Thumb->setTextFormat(Qt::PlainText);
        column->addWidget(ImageView_Thumb, 1, Qt::AlignHCenter);
        column->addWidget(Label_Thumb);
        setFixedSize(kThumbItemSize);
    }
    // Changes the painted background only. The frame's isSelected and the list widget's own
    // selection are separate, and callers have to set them too.
    void setSelectedLook(bool selected) {
        background_ = selected ? palette().color(QPalette::Highlight) : kThumbGrey;
        update();
    }
    QLabel* ImageView_Thumb;
    QLabel* Label_Thumb;

protected:
    // Painted here: the item view's viewport leaves an index widget's own background fill out.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), background_); }

private:
    QColor background_ = kThumbGrey;
};

// A frame's picture at thumbnail size; JPEG decodes straight to it.
QPixmap thumbnailOf(const QString& path) { return QPixmap::fromImage(readImageFileImage(path, nullptr, kThumbPictureSize)); }

// Gives null for a row outside the list, so callers test the result. The cast relies on
// reloadData_CollectionView_StopMotionThumbList setting no other kind of item widget.
StopMotionThumbItem* thumbItem(QListWidget* list, int row) {
    return row >= 0 && row < list->count() ? static_cast<StopMotionThumbItem*>(list->itemWidget(list->item(row)))
                                           : nullptr;
}

}  // namespace

// ---- the frame store on disk ------------------------------------------------------

void MainViewController::funcFindFilesIn_SharedPublicStopMotion() {
    auto& g = gv();
    QSize size;
    // Replaces the whole list, selection marks included, so the strip has to be reloaded
    // afterwards.
    arrayStopMotionThumbList = SM::load(g.stringOfPath_SharedPublicStopMotion(), &size);
    SysLogf("<* FindFiles %ld in StopMotion_Path *>", long(arrayStopMotionThumbList.size()));
    g.setNExistStopMotionThumbW(size.width());
    g.setNExistStopMotionThumbH(size.height());
    // gv() keeps a count of its own, which has to be stored again whenever the list changes
    // length: opening the panel goes by that count to decide whether there is a frame to measure.
    g.setCountOfStopMotionThumbList(arrayStopMotionThumbList.size());
    reloadData_CollectionView_StopMotionThumbList();
}

// ---- opening the panel ------------------------------------------------------------

void MainViewController::Button_BSideExpand_StopMotion_click() {
    BarButton* choice = ui->Button_FuncExpand_StopMotion;
    if (refuseChoiceWhileRecording(choice)) return;
    // Any state other than 3 is put back to 3 and the expanded bar folded, with nothing else
    // changed. The panel opens only when the state is 3 already.
    if (choice->buttonState() != 3) {
        choice->setButtonState(3);
        hidden_View_BSide_Expand();
        return;
    }
    auto& g = gv();
    g.setNFuncExpandSelected(FuncExpand_StopMotion);
    ui->Button_FuncExpand_Snapshot->setButtonState(0);
    ui->Button_FuncExpand_Record->setButtonState(0);
    update_BSide_Component();
    ui->View_RecordingDuration->hide();
    restore_LSideBtn_Status();
    setAnnotationViewsHidden(true);
    enable_LSideBtn_out_Recording();
    hidden_View_LSide();
    ui->Button_LSide_ArrowLeft->hide();
    ui->Button_LSide_ArrowRight->hide();
    hidden_View_RSide();
    outputPanel()->hideBothArrows();
    ui->Button_StopMotion_Exit->show();
    ui->View_StopMotion_Counting->show();
    ui->Label_StopMotion_Counting->setStyleSheet(
        QString("border-radius: %1px; background: rgba(40, 40, 40, 200); color: white;").arg(kCounterCornerRadius));

    // Selection and counter.
    auto& frames = arrayStopMotionThumbList;
    if (!frames.empty()) {
        // A selection that is there is kept; otherwise the last frame is taken, so that the next
        // capture appends. With 5 frames and no mark, index 4 is selected and the counter reads "5
        // / 5".
        long long selected = SM::firstSelected(frames);
        if (selected < 0) {
            selected = (long long)frames.size() - 1;
            SM::selectOnly(frames, selected);
        }
        ui->Label_StopMotion_Counting->setText(QString("%1 / %2").arg(selected + 1).arg(qlonglong(frames.size())));
        reloadData_CollectionView_StopMotionThumbList();
        startScrollToSelectedThread();
    } else {
        ui->Label_StopMotion_Counting->setText("0 / 0");
    }
    display_View_StopMotionThumb();
    ui->ScrollView_StopMotionTransparentLayer->show();

    // The camera format the frames were made with, or the widest up to 1920.
    QSize frameSize;
    if (g.countOfStopMotionThumbList() != 0) {
        // Only the first file is measured and stands for the whole set. An unreadable one counts
        // as 0 x 0, because an invalid QSize would store negative numbers.
        frameSize = imageFileSize(frames.empty() ? QString() : frames.front()->stringOfFile);
        if (!frameSize.isValid()) frameSize = QSize(0, 0);
        g.setNExistStopMotionThumbW(frameSize.width());
        g.setNExistStopMotionThumbH(frameSize.height());
        SysLogf("<* StopMotion ThumbList NOT empty, %dx%d *>", frameSize.width(), frameSize.height());
    } else {
        SysLog("<* StopMotion ThumbList IS empty, use default resolution. *>");
    }
    const bool usb = g.nConnectionType() == ConnectionType_USB;
    const auto formats = usb ? g.arrayMySelectedVideoFormats_LiveView() : g.arrayMySelectedWiFiDevFormats_LiveView();
    std::vector<QSize> sizes;
    // A null format still gets a 0 x 0 entry, so that an index into sizes is also an index into
    // formats. The lookup by choice.index below depends on that.
    if (formats)
        for (const auto& f : *formats) sizes.emplace_back(f ? f->width : 0, f ? f->height : 0);
    // Without a camera format nothing can be chosen: the frames and the format stay.
    if (!sizes.empty()) {
        const auto choice = SM::chooseFormat(sizes, frameSize, !frames.empty());
        // Frames that fit none of the camera's formats are moved out of the folder, and the panel
        // starts again with an empty list.
        if (!frames.empty() && !choice.matched) {
            const long count = long(frames.size());
            WriteLogFile(QString::asprintf("\n< Find StopMotion exist image files(%ld) >\n", count));
            const QString archive =
                SM::archiveFolder(g.stringOfPath_SharedPublicStopMotion(), g.stringOfPath_SharedPublic());
            WriteLogFile(QString("< But exist image file resolution can't match device stream resolution, so move "
                                 "exist image files to %1 >\n\n")
                             .arg(archive));
            // An empty path means there is no archive folder, so the frames stay in the list.
            if (!archive.isEmpty()) {
                // Cleared by hand, because update_StopMotion_Counting returns before it reaches
                // the onion skin when the list is empty.
                ui->ImageView_StopMotionTransparentLayer->clear();
                frames.clear();
                g.setCountOfStopMotionThumbList(0);
                reloadData_CollectionView_StopMotionThumbList();
                update_StopMotion_Counting("0");
            }
        }
        const auto format = (*formats)[size_t(choice.index)];
        // Index and format are set in one update so that they stay a pair, and only for the kind
        // of camera in use.
        g.updateLiveViewSources([&](LiveViewSources& s) {
            if (usb) {
                s.video.formatIndex = choice.index;
                s.video.format = format;
            } else {
                s.wifi.formatIndex = choice.index;
                s.wifi.format = format;
            }
        });
        // Makes the next displayed picture go through the first-render steps in
        // displayMainRoadPicture, which hide the waiting indicator, place the picture and remap
        // the drawings.
        is1stRenderPreview = true;
        func_ChangeDeviceFormat_LiveView();
    }
    const int64_t rotate = g.indexOfSelectedRotate_LiveView();
    // Quarter turns are not kept when the panel opens: 90 and 270 go back to 0, while a half turn
    // stays.
    if (rotate == RotateIndex_90 || rotate == RotateIndex_270) g.setIndexOfSelectedRotate_LiveView(RotateIndex_0);
    if (g.nPreviewStatus_LiveView() != PreviewScale_Fit) {
        // The panel starts in Fit. A change of scale alters the picture's size in the view, so the
        // first-render placing is asked for again.
        g.setNPreviewStatus_LiveView(PreviewScale_Fit);
        is1stRenderPreview = true;
    }
    hidden_View_USide();
    hidden_View_BSide_Expand();
}

// ---- capture ------------------------------------------------------------------------

void MainViewController::Button_StopMotion_Capture_click() {
    if (stopMotionBusy_) return;  // one capture or export at a time
    // All three are lowered first, so that exactly one of Insert and Replace is up when the
    // capture starts.
    isDisp_CaptureAlert = isCapture_Insert = isCapture_Replace = false;
    const auto& frames = arrayStopMotionThumbList;
    if (frames.empty()) {
        isCapture_Insert = true;
    } else {
        const long long selected = SM::firstSelected(frames);
        // Behind the last frame there is nothing to replace by mistake, so no question is asked.
        // With 5 frames, a selection at index 4 inserts directly, while index 2 brings up the
        // alert.
        if (selected == (long long)frames.size() - 1) {
            isCapture_Insert = true;
        } else {
            isDisp_CaptureAlert = true;
            Alert alert;
            alert.style = Alert::Style::Informational;
            alert.messageText = Localized("Attention");
            alert.informativeText = QString("%1\n%2").arg(Localized("Insert Frame"), Localized("Replace Frame"));
            alert.buttons = {Localized("Insert"), Localized("Replace")};
            // Only answer 0, the first button, inserts; every other result counts as Replace.
            if (showAlert(alert, window()) == 0)
                isCapture_Insert = true;
            else
                isCapture_Replace = true;
        }
    }
    // Raised before the thread starts and lowered in finishStopMotionCapture, after a failure as
    // well as after a success.
    stopMotionBusy_ = true;
    threadFunc_StopMotion_Capture();
}

void MainViewController::threadFunc_StopMotion_Capture() {
    // The question is answered before the thread starts: what it needs travels with it.
    const QString number = QString::asprintf("%08ld", long(arrayStopMotionThumbList.size()));
    const bool usb = gv().nConnectionType() == ConnectionType_USB;
    // The picture is first written to this path and gets its place among the frames only in
    // finishStopMotionCapture, so a failed write leaves the list as it was.
    const QString pending = SM::pendingFramePath(gv().stringOfPath_SharedPublicStopMotion());
    // Zoom and turn are read here on the main thread, so changing them while the still is being
    // taken does not affect this frame.
    const float zoom = gv().fZoomValue_LiveView();
    const int64_t rotate = gv().indexOfSelectedRotate_LiveView();
    // The shared pointer keeps this output alive for the thread even if the main thread replaces
    // mainCapture_'s output meanwhile.
    auto photoOutput = mainCapture_.photoOutput;
    // Copied so that the threads reach the gate without reading the member from outside the main
    // thread.
    auto gate = stopMotionGate_;
    startNamedThread("threadName_StopMotion_Capture", [=, this] {
        const auto capture = [=, this] {
            // The raw picture: a still of the USB camera, or the newest decoded network frame.
            cv::Mat picture;
            QString why;
            if (usb) {
                if (photoOutput) {
                    const auto photo = photoOutput->capturePhoto();
                    if (photo.frame) picture = photo.frame->image;
                    // Taken after a good photo too, but the text is used only when nothing was
                    // written.
                    why = photo.error;
                } else {
                    why = "no still output";
                }
            } else {
                // The road is looked up on the main thread. Capturing picture by reference works
                // because this thread waits for the block. If the gate refuses the call, picture
                // stays empty and the capture counts as failed.
                gate->runAndWait([&] {
                    if (mainRoad()) picture = mainRoad()->lastFrame();
                });
                if (picture.empty()) why = "no decoded frame yet";
            }
            bool written = false;
            if (!picture.empty()) {
                QString error;
                // Zoom and turn become part of the stored pixels here; the file itself is a JPEG
                // of quality 95.
                written = writePicture(SM::prepareCapturedFrame(picture, zoom, rotate), pending,
                                       PictureEncoding::jpeg(kFrameJpegQuality), &error);
                if (!written) why = error;
            }
            if (!written) SysLog(QString("<* StopMotion capture %1 failed: %2 *>").arg(number, why));
            // Called for a failure as well, with an empty path, because finishStopMotionCapture is
            // what ends the busy state.
            gate->runAndWait([&] { finishStopMotionCapture(written ? pending : QString()); });
        };
        // The outer thread only starts this one and ends; the still and the file are made on the
        // inner thread. The lambda is copied into it, so it does not depend on the outer thread's
        // variables.
        startNamedThread(usb ? "threadName_StopMotion_USBCapture" : "threadName_StopMotion_WiFiCapture", capture);
    });
}

// The list's part of a capture, on the main thread: the new picture takes its place.
void MainViewController::finishStopMotionCapture(const QString& pendingPath) {
    auto& g = gv();
    auto& frames = arrayStopMotionThumbList;
    const QString folder = g.stringOfPath_SharedPublicStopMotion();
    if (pendingPath.isEmpty()) {
        // No picture: no frame, and the user hears why.
        isCapture_Insert = isCapture_Replace = false;
        // Lowered before the message, so the panel does not count as busy while the text is on
        // screen.
        stopMotionBusy_ = false;
        showMessage(Localized("No picture could be taken from the camera."), {}, window());
        return;
    }
    // The loop takes every mark off the list and leaves the selected index in s. With no mark at
    // all, s stays 0 and the first frame is the reference.
    long long s = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i]->isSelected) continue;
        frames[i]->isSelected = false;
        SysLogf("< indexOfSelected:%ld >", long(i));
        s = (long long)i;
    }
    SysLogf("< Insert:%d, Replace:%d >", int(isCapture_Insert), int(isCapture_Replace));
    QString counter;
    if (isCapture_Insert) {
        const bool append = frames.empty() || s == (long long)frames.size() - 1;
        // The new picture goes right behind the selected one. With 5 frames and s = 1 it goes in
        // at index 2 and the counter says "3"; with s = 4 it goes in at index 5.
        const size_t at = append ? frames.size() : size_t(s + 1);
        SM::insertFrame(folder, frames, at, pendingPath);
        // Read after the insertion, so when appending, the size is already the new frame's number:
        // 5 frames become 6 and the counter says "6".
        counter = QString::number(qlonglong(append ? frames.size() : size_t(s + 2)));
        isCapture_Insert = false;
    } else if (isCapture_Replace) {
        // The list keeps its length and the frame its number: s = 2 gives "3".
        SM::replaceFrame(folder, frames, size_t(s), pendingPath);
        counter = QString::number(s + 1);
        isCapture_Replace = false;
    }
    // Follows the change to the list, because the total and the onion skin's file are both taken
    // from it.
    if (!counter.isEmpty()) update_StopMotion_Counting(counter);
    g.setCountOfStopMotionThumbList(frames.size());
    // A lone frame sets the size gv() keeps for the set; later frames leave that size alone.
    if (frames.size() == 1) {
        const QSize size = imageFileSize(frames.front()->stringOfFile);
        g.setNExistStopMotionThumbW(size.width());
        g.setNExistStopMotionThumbH(size.height());
    }
    reloadData_CollectionView_StopMotionThumbList();
    // The reload has only just refilled the strip, so the scroll to the selected frame is left to
    // a delayed call.
    startScrollToSelectedThread();
    stopMotionBusy_ = false;
}

// ---- counter and onion skin -----------------------------------------------------------

void MainViewController::update_StopMotion_Counting(const QString& position) {
    // The position is a 1-based number as text. An empty list is given "0" and shows "0 / 0".
    ui->Label_StopMotion_Counting->setText(
        QString("%1 / %2").arg(position).arg(qlonglong(arrayStopMotionThumbList.size())));
    if (arrayStopMotionThumbList.empty()) return;
    const long index = position.toLong() - 1;
    // Text that is no number converts to 0 and so gives index -1, which ends here as well.
    if (index < 0 || index >= long(arrayStopMotionThumbList.size())) return;
    QImage frame(arrayStopMotionThumbList[size_t(index)]->stringOfFile);
    // A file that cannot be read leaves the former onion skin in place; only the counter has
    // changed.
    if (!frame.isNull()) {
        QImage skin(frame.size(), QImage::Format_ARGB32_Premultiplied);
        skin.fill(Qt::transparent);
        QPainter p(&skin);
        // The transparency is drawn into the pixels, so the label can lie over the live picture
        // without an opacity effect of its own.
        p.setOpacity(kOnionSkinAlpha);
        p.drawImage(0, 0, frame);
        // Painting has to be finished before the image is copied to the member and turned into a
        // pixmap.
        p.end();
        nsImage_StopMotionTransparentLayer = skin;
        ui->ImageView_StopMotionTransparentLayer->setPixmap(QPixmap::fromImage(skin));
    }
    func_1by1DisplayTransparentLayer();
}

void MainViewController::func_1by1DisplayTransparentLayer() {
    QLabel* layer = ui->ImageView_StopMotionTransparentLayer;
    const bool fit = gv().nPreviewStatus_LiveView() == PreviewScale_Fit;
    const QPixmap pm = layer->pixmap();
    // In Fit the layer takes the clip view's size and the label scales the pixmap to it; at 1:1 it
    // takes the pixmap's own size. Without a pixmap the clip view's size is used in both cases.
    const QSize size =
        fit || pm.isNull() ? QSize(nCurrent_ClipViewW_LiveView, nCurrent_ClipViewH_LiveView) : pm.size();
    layer->setScaledContents(fit);
    layer->resize(size);
    QScrollArea* scroll = ui->ScrollView_StopMotionTransparentLayer;
    if (scroll->widget() != layer) scroll->setWidget(layer);
    // Comes last, because the scroll positions depend on the size the layer has just been given.
    funcCheckTransparentLayer_ClipView_with_DocumentViewSize();
}

// Centred like the preview's own document; in 1:1 it follows the preview's
// scroll position in each direction where the picture fills the view.
void MainViewController::funcCheckTransparentLayer_ClipView_with_DocumentViewSize() {
    QScrollArea* scroll = ui->ScrollView_StopMotionTransparentLayer;
    const QScrollArea* preview = ui->ScrollView_RenderPreview_LiveView;
    scroll->setAlignment(preview->alignment());
    if (gv().nPreviewStatus_LiveView() == PreviewScale_Fit) {
        // A layer in Fit is as large as the clip view, so there is nothing to scroll.
        scroll->horizontalScrollBar()->setValue(0);
        scroll->verticalScrollBar()->setValue(0);
        return;
    }
    const QSize doc = ui->ImageView_StopMotionTransparentLayer->size();
    const QSize clip = scroll->viewport()->size();
    // Each direction is decided by itself. A layer 1920 wide in a view 1280 wide follows the
    // preview's bar; one 1000 wide fits, and its bar goes to 0.
    scroll->horizontalScrollBar()->setValue(doc.width() >= clip.width() ? preview->horizontalScrollBar()->value() : 0);
    scroll->verticalScrollBar()->setValue(doc.height() >= clip.height() ? preview->verticalScrollBar()->value() : 0);
}

// ---- the strip ------------------------------------------------------------------------

void MainViewController::reloadData_CollectionView_StopMotionThumbList() {
    QListWidget* list = ui->CollectionView_StopMotionThumbList;
    // Clearing and selecting would otherwise send itemSelectionChanged, and
    // stopMotionStripSelectionChanged would work on a strip that is only half filled.
    const QSignalBlocker block(list);
    list->clear();
    const auto& frames = arrayStopMotionThumbList;
    for (size_t i = 0; i < frames.size(); ++i) {
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(kThumbItemSize);
        // Made without a parent: setItemWidget below hands it over to the list widget, which
        // deletes it with the item.
        auto* view = new StopMotionThumbItem;
        view->ImageView_Thumb->setPixmap(thumbnailOf(frames[i]->stringOfFile));
        view->Label_Thumb->setText(QString::number(qlonglong(i + 1)));
        view->setSelectedLook(frames[i]->isSelected);
        list->setItemWidget(item, view);
        // The item's own selection is set beside the painted look, since later clicks are compared
        // through the list widget's selection.
        item->setSelected(frames[i]->isSelected);
    }
    // This function runs after every edit, and connecting again each time would make one click run
    // its handler several times. Exit and Capture are connected here too, so they respond only
    // after the first reload.
    if (!stripConnected_) {
        stripConnected_ = true;
        connect(list, &QListWidget::itemSelectionChanged, this, [this] { stopMotionStripSelectionChanged(); });
        connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
            QListWidget* l = ui->CollectionView_StopMotionThumbList;
            QListWidgetItem* under = l->itemAt(pos);
            QMenu menu(this);
            // -1 stands for a place without an item and leaves the menu empty.
            menuNeedsUpdate_StopMotionThumbList(&menu, under ? l->row(under) : -1);
            // An empty menu is not opened. exec() returns only when the menu has closed, so the
            // menu can live on the stack.
            if (!menu.isEmpty()) menu.exec(l->viewport()->mapToGlobal(pos));
        });
        connect(ui->Button_StopMotion_Exit, &BarButton::action, this, [this] { Button_StopMotion_Exit_click(); });
        connect(ui->Button_StopMotion_Capture, &BarButton::action, this, [this] { Button_StopMotion_Capture_click(); });
    }
}

// A click in the strip: the list view allows no empty selection.
void MainViewController::stopMotionStripSelectionChanged() {
    QListWidget* list = ui->CollectionView_StopMotionThumbList;
    const auto chosen = list->selectedItems();
    const long long current = SM::firstSelected(arrayStopMotionThumbList);
    // A click beside the items empties the widget's selection. The marks in the list still know
    // the frame, so it is selected again, with signals blocked to keep this handler from calling
    // itself.
    if (chosen.isEmpty()) {
        if (current >= 0) {
            const QSignalBlocker block(list);
            list->item(int(current))->setSelected(true);
        }
        return;
    }
    const int row = list->row(chosen.front());
    // Ends the handler when the widget and the list already agree, which saves loading the onion
    // skin again.
    if (row == current) return;
    if (current >= 0) collectionView_didDeselectItemAtIndex(int(current));
    collectionView_didSelectItemAtIndex(row);
}

void MainViewController::collectionView_didSelectItemAtIndex(int index) {
    auto& frames = arrayStopMotionThumbList;
    if (index < 0 || index >= int(frames.size())) return;
    QListWidget* list = ui->CollectionView_StopMotionThumbList;
    // Every mark is taken off, not just the first one, so exactly one frame is selected
    // afterwards.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i]->isSelected) continue;
        if (auto* item = thumbItem(list, int(i))) item->setSelectedLook(false);
        frames[i]->isSelected = false;
    }
    if (auto* item = thumbItem(list, index)) item->setSelectedLook(true);
    frames[size_t(index)]->isSelected = true;
    {
        // Brings the widget's selection to the same frame when the call did not come from a click;
        // the blocker keeps that from being taken for a new one.
        const QSignalBlocker block(list);
        list->clearSelection();
        list->item(index)->setSelected(true);
    }
    scrollStripToTrailingEdge(index);
    SysLog(QString("< select:%1, %2 >").arg(index).arg(frames[size_t(index)]->strFilename));
    // Also loads the onion skin: index 2 shows "3" in the counter and the third frame's picture
    // over the preview.
    update_StopMotion_Counting(QString::number(index + 1));
}

// Leaves the list without a selected frame until collectionView_didSelectItemAtIndex marks the
// next one.
void MainViewController::collectionView_didDeselectItemAtIndex(int index) {
    auto& frames = arrayStopMotionThumbList;
    if (index < 0 || index >= int(frames.size())) return;
    SysLogf("< deselect:%ld >", long(index));
    if (auto* item = thumbItem(ui->CollectionView_StopMotionThumbList, index)) item->setSelectedLook(false);
    frames[size_t(index)]->isSelected = false;
}

// The item's right edge at the right edge of the visible strip.
void MainViewController::scrollStripToTrailingEdge(int index) {
    QListWidget* list = ui->CollectionView_StopMotionThumbList;
    if (index < 0 || index >= list->count()) return;
    // Lays out the items now, because the rectangle of an item just added would not be valid
    // before the view's own delayed layout.
    list->doItemsLayout();
    const QRect r = list->visualItemRect(list->item(index));
    QScrollBar* bar = list->horizontalScrollBar();
    // The rectangle is relative to the visible part, so the bar moves by the remaining distance.
    // With the bar at 100, a viewport 800 wide and the item's right edge at 959, the bar goes to
    // 260 and the edge lands on 799, the last visible pixel.
    bar->setValue(bar->value() + r.right() - list->viewport()->width() + 1);
}

void MainViewController::startScrollToSelectedThread() {
    auto gate = stopMotionGate_;
    startNamedThread("threadName_Scroll2Item", [gate, this] {
        // The wait happens on a thread of its own, so the window goes on responding for that half
        // second.
        std::this_thread::sleep_for(kScrollToItemDelay);
        // The selected frame is looked up when this runs, not when the thread was started, so a
        // selection made in the meantime is the one scrolled to.
        gate->runAndWait([this] { scrollToItem_CollectionView_StopMotionThumbList(); });
    });
}

void MainViewController::scrollToItem_CollectionView_StopMotionThumbList() {
    const long long selected = SM::firstSelected(arrayStopMotionThumbList);
    if (selected >= 0) scrollStripToTrailingEdge(int(selected));
}

void MainViewController::display_View_StopMotionThumb() {
    QWidget* strip = ui->View_StopMotionThumb;
    // Besides sliding in, the strip lifts the expanded bar by its height, and a second run would
    // lift the bar again.
    if (!strip->isHidden()) return;
    strip->raise();
    pushIn(strip, PushEdge::Bottom, kStripSlideMs);
    // The expanded bar rides above the strip.
    ui->View_BSide_Expand->move(ui->View_BSide_Expand->x(), ui->View_BSide_Expand->y() - strip->height());
}

void MainViewController::hidden_View_StopMotionThumb() {
    QWidget* strip = ui->View_StopMotionThumb;
    if (strip->isHidden()) return;
    pushOut(strip, PushEdge::Bottom, kStripSlideMs);
    layoutPreviewArea();
}

// Goes by the strip's own hidden state, so a strip that was shown counts even while a parent
// widget is hidden.
int MainViewController::stopMotionStripInset() const {
    return ui->View_StopMotionThumb->isHidden() ? 0 : ui->View_StopMotionThumb->height();
}

void MainViewController::Button_StopMotion_Exit_click() { func_EnterSnapshotPanel(); }

// ---- the strip's menu and its edits ---------------------------------------------------

void MainViewController::menuNeedsUpdate_StopMotionThumbList(QMenu* menu, int itemUnderPointer) {
    menu->clear();
    const auto& frames = arrayStopMotionThumbList;
    // Returning with the menu empty is how it is refused: the caller opens no empty menu.
    if (stopMotionBusy_ || frames.empty()) return;
    // The actions work on the selected frame, not on the one under the pointer. A menu over
    // another frame would edit a frame the user did not point at.
    if (itemUnderPointer < 0 || itemUnderPointer >= int(frames.size()) || !frames[size_t(itemUnderPointer)]->isSelected)
        return;
    QAction* del = menu->addAction(Localized("Delete Frame"), this, [this] { rightClick_StopMotionThumbList_DeleteFrame(); });
    del->setShortcut(QKeySequence(Qt::Key_Backspace));
    menu->addSeparator();
    menu->addAction(Localized("Duplicate Frame"), this, [this] { rightClick_StopMotionThumbList_DuplicateFrame(); });
    menu->addSeparator();
    menu->addAction(Localized("Clear All"), this, [this] { rightClick_StopMotionThumbList_ClearAll(); });
    menu->addSeparator();
    menu->addAction(Localized("Save"), this, [this] { rightClick_StopMotionThumbList_Save(); });
    menu->addAction(Localized("Save All"), this, [this] { rightClick_StopMotionThumbList_SaveAll(); });
}

void MainViewController::notify_StopMotion_ThumbListDelSelectObj_withKeyDel() {
    // Sends the key's deletion to the main thread and through the same function as the menu, with
    // the same checks.
    runOnMainThread([this] { rightClick_StopMotionThumbList_DeleteFrame(); }, true);
}

void MainViewController::rightClick_StopMotionThumbList_DeleteFrame() {
    // Tested again here because the Delete key does not pass through the menu's own test.
    if (stopMotionBusy_) return;
    auto& g = gv();
    auto& frames = arrayStopMotionThumbList;
    const long long at = SM::firstSelected(frames);
    if (at < 0) return;
    // The result is the index of the frame selected after the deletion; a negative one is treated
    // as an empty list.
    const long long selected = SM::deleteFrame(g.stringOfPath_SharedPublicStopMotion(), frames, size_t(at));
    if (selected >= 0) {
        update_StopMotion_Counting(QString::number(selected + 1));
    } else {
        // Done here because update_StopMotion_Counting does not touch the onion skin for an empty
        // list.
        nsImage_StopMotionTransparentLayer = QImage();
        ui->ImageView_StopMotionTransparentLayer->clear();
        update_StopMotion_Counting("0");
    }
    g.setCountOfStopMotionThumbList(frames.size());
    if (frames.empty()) {
        // With no frame left there is no size to keep, so the stored one goes back to 0 x 0.
        g.setNExistStopMotionThumbW(0);
        g.setNExistStopMotionThumbH(0);
    }
    reloadData_CollectionView_StopMotionThumbList();
    if (!frames.empty()) startScrollToSelectedThread();
}

void MainViewController::rightClick_StopMotionThumbList_DuplicateFrame() {
    if (stopMotionBusy_) return;
    auto& g = gv();
    auto& frames = arrayStopMotionThumbList;
    const long long k = SM::firstSelected(frames);
    if (k < 0) return;
    SM::duplicateFrame(g.stringOfPath_SharedPublicStopMotion(), frames, size_t(k));
    // The selection is asked for again instead of being worked out from k, since duplicateFrame
    // has changed the list and may have moved the mark.
    update_StopMotion_Counting(QString::number(SM::firstSelected(frames) + 1));
    g.setCountOfStopMotionThumbList(frames.size());
    reloadData_CollectionView_StopMotionThumbList();
    startScrollToSelectedThread();
}

void MainViewController::rightClick_StopMotionThumbList_ClearAll() {
    if (stopMotionBusy_ || arrayStopMotionThumbList.empty()) return;
    clearAllStopMotionFrames();
}

// Every frame's file deleted, the list, counter and onion skin emptied.
void MainViewController::clearAllStopMotionFrames() {
    // Does not look at stopMotionBusy_, so a caller has to make sure that no capture or export is
    // using the frames.
    auto& g = gv();
    nsImage_StopMotionTransparentLayer = QImage();
    ui->ImageView_StopMotionTransparentLayer->clear();
    SM::clearAll(arrayStopMotionThumbList);
    g.setCountOfStopMotionThumbList(0);
    g.setNExistStopMotionThumbW(0);
    g.setNExistStopMotionThumbH(0);
    reloadData_CollectionView_StopMotionThumbList();
    // Comes after the list is emptied, so that the total reads 0 as well.
    update_StopMotion_Counting("0");
}

void MainViewController::rightClick_StopMotionThumbList_Save() {
    const long long at = SM::firstSelected(arrayStopMotionThumbList);
    if (at < 0) return;
    // Taken out of the list before the dialog opens, so the index is not needed again afterwards,
    // when the list may have changed.
    const auto frame = arrayStopMotionThumbList[size_t(at)];
    const QString path =
        chooseSavePath(Localized("Save"), gv().stringOfPath_Output(), frame->strFilename, {"jpg"}, window());
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    SysLog(QString("< %1 >").arg(path));
    QFile::copy(frame->stringOfFile, path);  // never onto an existing file
}

void MainViewController::rightClick_StopMotionThumbList_SaveAll() {
    if (arrayStopMotionThumbList.empty()) return;
    const QString folder = chooseFolder(Localized("Save All"), gv().stringOfPath_Output(), window());
    if (folder.isEmpty()) return;
    // QFile::copy does not overwrite: where the folder already holds a file of the same name, that
    // file stays and the loop goes on with the next frame.
    for (const auto& frame : arrayStopMotionThumbList)
        QFile::copy(frame->stringOfFile, QString("%1/%2").arg(folder, frame->strFilename));
}
