// SPDX-License-Identifier: GPL-3.0-or-later
// What the user does to a pane: dropping an image file on it, closing it,
// and the adjust buttons beside the mask or spotlight.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/BarButton.h"
#include "app/GlobalVar.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "splitscreen/DropImageView.h"
#include "SplitScreenTestWindow.h"
#include "support/PictureFiles.h"
#include "ui_SplitScreenViewController.h"

namespace {

QString writeImage(const QString& path, QColor colour) {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(colour);
    img.save(path, "PNG");
    return path;
}

// Counts the posts made between its construction and its destruction, so its place in a test
// decides what is counted. The counter is atomic, which also makes the struct non-copyable; that
// matters because the observer is registered under this object's own address.
struct NotificationCount {
    std::atomic<int> n{0};
    NotificationCount() {
        NotificationCenter::defaultCenter().addObserver(this, "Update_StatusPreviewNotification", [this](const Notification&) { ++n; });
    }
    // The registered lambda holds `this`, so it has to be gone before the counter's memory is;
    // otherwise a later post would write to a dead object.
    ~NotificationCount() { NotificationCenter::defaultCenter().removeObserver(this); }
};

}  // namespace

// All rows run against one window and alternate between panes 2 and 1, so each round first sets
// the view's picture, path and status itself. A row gives the state before the drop and what the
// view, the alerts and the notification count must show after it.
TEST(PaneDrop, TableOfPathsAndStatuses) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    const QString dir = w.home.path();
    const QString png = writeImage(dir + "/board.png", Qt::red);
    const QString upperJPG = writeImage(dir + "/BOARD.JPG", Qt::red);
    const QString pngInside = writeImage(dir + "/notes.png.bak", Qt::blue);  // ".png" anywhere passes the type test
    const QString huge = dir + "/huge.jpg";  // a few hundred bytes claiming 30000 x 30000 pixels
    ASSERT_TRUE(writeBytes(huge, jpegClaiming(30000, 30000)));
    const QString cannotOpen = Localized("Picture_CannotOpen");
    struct Case {
        QString path;  // empty: a drop with no URL
        int64_t status;
        bool accepted;
        // Null and empty differ here: `{}` makes a null string, and the checks below ask isNull(),
        // so an empty but non-null text would be taken as an expected alert.
        QString alert;  // null: none
        int64_t statusAfter;
        int notifications;
        bool picture;
    } cases[] = {
        {png, PreviewStatus_Empty, true, {}, PreviewStatus_Image, 1, true},
        {pngInside, PreviewStatus_Empty, true, {}, PreviewStatus_Image, 1, true},
        // Taken, but the picture cannot be opened: the user hears so.
        {dir + "/missing.tiff", PreviewStatus_Empty, true, cannotOpen, PreviewStatus_Image, 1, false},
        {huge, PreviewStatus_Empty, true, cannotOpen, PreviewStatus_Image, 1, false},
        {upperJPG, PreviewStatus_Empty, false, "Not support file type", PreviewStatus_Empty, 0, false},
        {dir + "/movie.mov", PreviewStatus_Empty, false, "Not support file type", PreviewStatus_Empty, 0, false},
        {png, PreviewStatus_Image, false, "Exist image", PreviewStatus_Image, 0, false},
        {png, PreviewStatus_Streaming, false, "Streaming", PreviewStatus_Streaming, 0, false},
        {png, 7, false, "Streaming", 7, 0, false},
        {QString(), PreviewStatus_Empty, true, {}, PreviewStatus_Empty, 0, false},
    };
    // The ten rows alternate from here: the first uses pane 2, the second pane 1, and the last,
    // the drop with no URL, lands on pane 1. Adding or moving a row changes the pane of the rows
    // after it.
    int pane = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " status " + std::to_string(c.status));
        DropImageView* view = w.vc->pane(pane).ImageView_Preview;
        // Clears what the pane's previous row left; a picture from an accepted drop would
        // otherwise make a later refused row look as if it had loaded one.
        view->setImage({});
        // A marker path that no row drops. A refused drop must leave it in place, while an
        // accepted file replaces it.
        view->setStringOfImageFilePath_fromOpenImage("/kept/before.png");
        w.vc->pane(pane).setStatus(c.status);
        // Alerts pile up in the window's list across rows, so the checks work from this count: the
        // new alert, if there is one, sits at index alertsBefore.
        const size_t alertsBefore = w.alerts->count();
        // Created after the setup calls, so anything posted while the row is prepared is not
        // counted.
        NotificationCount posted;
        LogCapture log;
        const bool accepted = dropOn(view, c.path.isNull() ? QList<QUrl>{} : QList<QUrl>{QUrl::fromLocalFile(c.path)});
        // Lets work queued on the main thread run before the results are read.
        pumpFor(20);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(view->getStatus(), c.statusAfter);
        EXPECT_EQ(posted.n.load(), c.notifications);
        EXPECT_EQ(!view->image().isNull(), c.picture);
        // The path is expected in the log for refused files as well as accepted ones, so this
        // check does not look at c.accepted.
        if (!c.path.isNull()) { EXPECT_TRUE(log.contains("< path: " + c.path.toStdString() + " >")); }
        if (!c.alert.isNull()) {
            // An ASSERT and not an EXPECT, because the next line reads the alert at that index. A
            // failure here leaves the whole test, not just this row.
            ASSERT_EQ(w.alerts->count(), alertsBefore + 1);
            const Alert a = w.alerts->at(alertsBefore);
            EXPECT_EQ(a.messageText, c.alert);
            EXPECT_TRUE(a.buttons.isEmpty() || a.buttons == QStringList{"OK"});
            EXPECT_EQ(a.style, Alert::Style::Warning);
            // Only refused drops keep the marker. The missing.tiff and huge.jpg rows also raise an
            // alert, but they were accepted, so their own path is expected further down.
            if (!c.accepted) { EXPECT_EQ(view->getDropImageFilePath(), "/kept/before.png"); }
        } else {
            EXPECT_EQ(w.alerts->count(), alertsBefore);
        }
        if (c.notifications) {
            EXPECT_EQ(view->getDropImageFilePath(), c.path);
            // The controller copied the status into the shared state and shows
            // the close button (pane 1 has none).
            EXPECT_EQ(w.vc->pane(pane).vars().nStatus_Preview(), PreviewStatus_Image);
            EXPECT_EQ(w.vc->pane(pane).Button_Cancel->isHidden(), pane == 1);
        }
        pane = pane == 2 ? 1 : 2;  // pane 1 takes drops too (its close button never shows)
    }
    EXPECT_TRUE(w.vc->pane(1).Button_Cancel->isHidden());
}

TEST(PaneDrop, ShownPictureIsTheDroppedFile) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    const QString png = writeImage(w.home.path() + "/green.png", Qt::green);
    DropImageView* view = w.vc->pane(2).ImageView_Preview;
    ASSERT_TRUE(dropOn(view, {QUrl::fromLocalFile(png)}));
    pumpFor(20);
    // Checks what the widget paints and not just the image it stores. The file is one solid
    // colour, so the centre pixel is the same at whatever scale it is drawn.
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::green));
}

TEST(PaneClose, ImagePanesAndTheirFamily) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    // A four-pane layout, applied by the resize call below, so that all four panes are on show
    // when their statuses are refreshed.
    g.setNSplitMode(0x40);
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        SplitScreenPane& p = w.vc->pane(n);
        // Two different non-zero choices, so that a reset to 0 or a mix-up of the two would show
        // after the close.
        p.vars().setIndexOfSelectedSSDevice(2);
        p.vars().setIndexOfSelectedSSWiFiDevice(3);
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        p.ImageView_Preview->setImage(img);
        p.ImageView_Preview->setStringOfImageFilePath_fromOpenImage("/pictures/a.png");
        // Deliberately not the clip view's size, so the geometry check after the close proves that
        // the frame was put back.
        p.ImageView_Preview->setGeometry(0, 0, 12, 12);
        p.setStatus(PreviewStatus_Image);
        w.vc->funcUpdate_StatusPreview();
        EXPECT_EQ(p.Button_Cancel->isHidden(), n == 1);
        // Enabled again for each pane, because closing pane 1 switches it off and panes 2 to 4
        // would otherwise start with it disabled.
        w.vc->outlets()->Button_Record->setEnabled(true);
        const int threadsBefore = runningNamedThreads();
        LogCapture log;
        w.vc->Button_Cancel_click(n);
        EXPECT_TRUE(p.ImageView_Preview->image().isNull());
        EXPECT_EQ(p.ImageView_Preview->getStatus(), PreviewStatus_Empty);
        EXPECT_EQ(p.vars().nStatus_Preview(), PreviewStatus_Empty);
        EXPECT_TRUE(p.Button_Cancel->isHidden());
        // An image pane keeps its device choices and starts no thread.
        EXPECT_EQ(p.vars().indexOfSelectedSSDevice(), 2);
        EXPECT_EQ(p.vars().indexOfSelectedSSWiFiDevice(), 3);
        EXPECT_EQ(runningNamedThreads(), threadsBefore);
        // The picture view is back at its clip frame; the file path stays.
        EXPECT_EQ(p.ImageView_Preview->geometry(), p.ClipView_Preview->rect());
        EXPECT_EQ(p.ImageView_Preview->getDropImageFilePath(), "/pictures/a.png");
        // Only pane 2 logs its status; only pane 1 switches the record button off.
        EXPECT_EQ(log.contains("< nStatus_Preview2:2 >"), n == 2);
        // A looser search than the one above: it catches a status line for any pane number or
        // value, so panes 1, 3 and 4 must log none at all.
        EXPECT_EQ(log.containsText("< nStatus_Preview"), n == 2);
        EXPECT_EQ(w.vc->outlets()->Button_Record->isEnabled(), n != 1);
    }
}

// The panes are closed in the order 3, 4, 1, 2 on one window. The connection is Wi-Fi for the
// first three and changes to USB just before pane 2, since the branch taken depends on it.
TEST(PaneClose, StreamingPanesByConnection) {
    SplitWindow w(SplitWindowSetup{ConnectionType_WiFiSTA});
    ASSERT_TRUE(w.vc);
    auto& g = gv();
    g.setNSplitMode(0x40);
    w.vc->mySplitScreenWindow_WindowDidEndLiveResize();
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::red);
    // A network pane 3 whose stream already stopped: status and choice stay,
    // the clearing thread removes the picture and the close button later.
    SplitScreenPane& three = w.vc->pane(3);
    three.setStatus(PreviewStatus_Streaming);
    three.vars().setIndexOfSelectedSSWiFiDevice(2);
    three.ImageView_Preview->setImage(img);
    three.Button_Cancel->show();
    w.vc->Button_Cancel3_click();
    EXPECT_EQ(three.vars().nStatus_Preview(), PreviewStatus_Streaming);
    EXPECT_EQ(three.vars().indexOfSelectedSSWiFiDevice(), 2);
    // No events are pumped between the click and this check, so the picture must still be there;
    // the wait on the next line then lets its removal happen.
    EXPECT_FALSE(three.ImageView_Preview->image().isNull());
    EXPECT_TRUE(pumpUntil([&] { return three.ImageView_Preview->image().isNull(); }));
    EXPECT_TRUE(three.Button_Cancel->isHidden());
    // A running network pane 4 is stopped and emptied at once; the close
    // resets its choice, the emptying for a device change keeps it.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        SplitScreenPane& four = w.vc->pane(4);
        // The whole running state is built again in each round, as the first round has already
        // stopped and emptied the pane.
        four.setStatus(PreviewStatus_Streaming);
        four.vars().setIndexOfSelectedSSWiFiDevice(1);
        four.isParseHandlerRunning = true;
        four.Button_Cancel->show();
        if (keep)
            w.vc->func_Button_Cancel4_click();
        else
            w.vc->Button_Cancel4_click();
        EXPECT_FALSE(four.isParseHandlerRunning);
        EXPECT_EQ(four.vars().nStatus_Preview(), PreviewStatus_Empty);
        // The choice is 1 before both rounds: the button click brings it to 0, the func_ variant
        // leaves it at 1.
        EXPECT_EQ(four.vars().indexOfSelectedSSWiFiDevice(), keep ? 1 : 0);
        EXPECT_TRUE(four.Button_Cancel->isHidden());
    }
    // Pane 1 has no network branch: a streaming network pane 1 stays as it is.
    SplitScreenPane& one = w.vc->pane(1);
    one.setStatus(PreviewStatus_Streaming);
    one.isParseHandlerRunning = true;
    w.vc->Button_Cancel1_click();
    EXPECT_EQ(one.vars().nStatus_Preview(), PreviewStatus_Streaming);
    EXPECT_TRUE(one.isParseHandlerRunning);
    // A USB pane 2 whose session is not running only gets its picture frame back.
    g.setNConnectionType(ConnectionType_USB);
    SplitScreenPane& two = w.vc->pane(2);
    two.setStatus(PreviewStatus_Streaming);
    two.vars().setIndexOfSelectedSSDevice(1);
    // An odd frame, so that its return to the clip rectangle can be seen although status and
    // choice stay the same.
    two.ImageView_Preview->setGeometry(0, 0, 5, 5);
    w.vc->Button_Cancel2_click();
    EXPECT_EQ(two.vars().nStatus_Preview(), PreviewStatus_Streaming);
    EXPECT_EQ(two.vars().indexOfSelectedSSDevice(), 1);
    EXPECT_EQ(two.ImageView_Preview->geometry(), two.ClipView_Preview->rect());
}

namespace {
// One press of an adjust button: which overlays are on, their variant codes, the button, and the
// same values expected afterwards.
struct AdjustCase {
    const char* name;
    bool mask, spotlight;
    // Mask codes are 0x11 for black and 0x12 for transparent. Spotlight codes form two such pairs,
    // 0x21/0x22 and 0x23/0x24, and an adjustment stays within its pair: black on 0x24 gives 0x23,
    // not 0x21. Choosing the variant already in force changes nothing.
    int64_t maskCode, spotCode;
    int button;  // 0 black, 1 transparent, 2 cancel
    int64_t maskAfter, spotAfter;
    bool maskOnAfter, spotOnAfter;
};
}  // namespace

TEST(AdjustButtons, CodeTable) {
    SplitWindow w;
    ASSERT_TRUE(w.vc);
    auto* ui = w.vc->outlets();
    auto& g = gv();
    // When both overlays are on, the mask takes the press: black on 0x12 and 0x24 gives 0x11 and
    // leaves 0x24 alone. Cancel changes the on flags but no code, and with both on it ends the
    // mask only.
    const AdjustCase cases[] = {
        {"mask black, black", true, false, 0x11, 0x22, 0, 0x11, 0x22, true, false},
        {"mask black, transparent", true, false, 0x11, 0x22, 1, 0x12, 0x22, true, false},
        {"mask see-through, black", true, false, 0x12, 0x22, 0, 0x11, 0x22, true, false},
        {"mask and spotlight: the mask is adjusted", true, true, 0x12, 0x24, 0, 0x11, 0x24, true, true},
        {"spotlight 0x21, black", false, true, 0x11, 0x21, 0, 0x11, 0x21, false, true},
        {"spotlight 0x22, black", false, true, 0x11, 0x22, 0, 0x11, 0x21, false, true},
        {"spotlight 0x23, black", false, true, 0x11, 0x23, 0, 0x11, 0x23, false, true},
        {"spotlight 0x24, black", false, true, 0x11, 0x24, 0, 0x11, 0x23, false, true},
        {"spotlight 0x21, transparent", false, true, 0x11, 0x21, 1, 0x11, 0x22, false, true},
        {"spotlight 0x22, transparent", false, true, 0x11, 0x22, 1, 0x11, 0x22, false, true},
        {"spotlight 0x23, transparent", false, true, 0x11, 0x23, 1, 0x11, 0x24, false, true},
        {"spotlight 0x24, transparent", false, true, 0x11, 0x24, 1, 0x11, 0x24, false, true},
        {"nothing on, black", false, false, 0x12, 0x24, 0, 0x12, 0x24, false, false},
        {"nothing on, transparent", false, false, 0x11, 0x21, 1, 0x11, 0x21, false, false},
        {"mask on, cancel", true, false, 0x12, 0x22, 2, 0x12, 0x22, false, false},
        {"spotlight on, cancel", false, true, 0x11, 0x23, 2, 0x11, 0x23, false, false},
        {"both on, cancel ends the mask", true, true, 0x11, 0x23, 2, 0x11, 0x23, false, true},
        {"nothing on, cancel", false, false, 0x11, 0x22, 2, 0x11, 0x22, false, false},
    };
    // The tool buttons that must all share one enabled state after a press. The mask and spotlight
    // buttons are left out, because theirs depends on which overlay was cancelled.
    const std::vector<BarButton*> others = {ui->Button_GridLines, ui->Button_Select,     ui->Button_Move,
                                            ui->Button_Shape,     ui->Button_Pen,        ui->Button_Eraser,
                                            ui->Button_LineOption, ui->Button_ColorOption, ui->Button_Text,
                                            ui->Button_ClearAll};
    for (const AdjustCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags and codes live in shared state that the handlers change, so every row writes
        // all four before the press.
        g.setIsSSLBtnSelected_Mask(c.mask);
        g.setIsSSLBtnSelected_Highlight(c.spotlight);
        g.setNSSLBtnSelected_Mask(c.maskCode);
        g.setNSSLBtnSelected_Highlight(c.spotCode);
        // Both panels start open, so the one that closes can be told from the one that must stay.
        ui->View_LBtnExpand_Mask->show();
        ui->View_LBtnExpand_Highlight->show();
        ui->Button_Mask->setButtonState(3);
        ui->Button_Highlight->setButtonState(3);
        // Starts the tools off disabled. Without this, the check that cancel enables them could
        // pass even if cancel did nothing.
        w.vc->disable_Most_Buttons_LSide();
        // Read after the setup has changed the button's state, so only redraws caused by the press
        // count towards the later comparison.
        const int before = ui->Button_Mask->redrawCount();
        switch (c.button) {
            case 0: w.vc->Button_MH_AdjBlack_click(); break;
            case 1: w.vc->Button_MH_AdjTransparent_click(); break;
            default: w.vc->Button_MH_AdjCancel_click(); break;
        }
        EXPECT_EQ(g.nSSLBtnSelected_Mask(), c.maskAfter);
        EXPECT_EQ(g.nSSLBtnSelected_Highlight(), c.spotAfter);
        EXPECT_EQ(g.isSSLBtnSelected_Mask(), c.maskOnAfter);
        EXPECT_EQ(g.isSSLBtnSelected_Highlight(), c.spotOnAfter);
        // The panel of the adjusted overlay closes; the other stays.
        const bool maskAdjusted = c.mask, spotAdjusted = !c.mask && c.spotlight;
        // This holds for cancel as well as for the two variants. With neither overlay on, both
        // panels are expected to stay open.
        EXPECT_EQ(ui->View_LBtnExpand_Mask->isHidden(), maskAdjusted);
        EXPECT_EQ(ui->View_LBtnExpand_Highlight->isHidden(), spotAdjusted);
        if (maskAdjusted && c.button < 2) {
            // The variant buttons and the mask button's new look.
            EXPECT_EQ(ui->Button_LBE_Mask->buttonState(), c.maskAfter == 0x11 ? 3u : 0u);
            EXPECT_EQ(ui->Button_LBE_MaskTransparent->buttonState(), c.maskAfter == 0x12 ? 3u : 0u);
            EXPECT_EQ(ui->Button_Mask->buttonState(), 3u);
            EXPECT_GT(ui->Button_Mask->redrawCount(), before);
            // The controls beside the mask: cancel, scale and the other variant.
            EXPECT_FALSE(ui->Button_MH_AdjCancel->isHidden());
            // The button for the variant in force is hidden, leaving the one that would change it:
            // after 0x12 the transparent button is gone and the black one shows.
            EXPECT_EQ(ui->Button_MH_AdjTransparent->isHidden(), c.maskAfter == 0x12);
            EXPECT_EQ(ui->Button_MH_AdjBlack->isHidden(), c.maskAfter == 0x11);
        }
        if (spotAdjusted && c.button < 2) {
            // The even codes are the transparent ones in both spotlight pairs, so 0x21 turned into
            // 0x22 leaves only the black button on offer.
            const bool seeThrough = c.spotAfter == 0x22 || c.spotAfter == 0x24;
            EXPECT_EQ(ui->Button_MH_AdjBlack->isHidden(), !seeThrough);
            EXPECT_EQ(ui->Button_MH_AdjTransparent->isHidden(), seeThrough);
        }
        // Cancel with no overlay on has nothing to end, so that row expects the tools to stay
        // disabled.
        const bool cancelled = c.button == 2 && (c.mask || c.spotlight);
        // Checks both directions at once: enabled after a real cancel, still disabled after any
        // other press.
        for (BarButton* b : others) EXPECT_EQ(b->isEnabled(), cancelled) << b->objectName().toStdString();
        EXPECT_EQ(!ui->TextField_ColorOption1->isHidden(), cancelled);
        if (cancelled) {
            // The tool that stays on keeps its own button; the other comes back.
            EXPECT_EQ(ui->Button_Highlight->isEnabled(), c.mask);
            EXPECT_EQ(ui->Button_Mask->isEnabled(), !c.mask);
            // The row began with both buttons in state 3, so 0 shows that the cancelled tool's
            // button was returned to normal.
            EXPECT_EQ((c.mask ? ui->Button_Mask : ui->Button_Highlight)->buttonState(), 0u);
            // Skipped when both were on, because the spotlight is then still active after the mask
            // ends and this row says nothing about its controls.
            if (!c.spotOnAfter) {
                // The casts give the braced list a single element type, which a loop over such a
                // list needs.
                for (QWidget* adj : {static_cast<QWidget*>(ui->Button_MH_AdjBlack), static_cast<QWidget*>(ui->Button_MH_AdjTransparent),
                                     static_cast<QWidget*>(ui->Button_MH_AdjCancel), static_cast<QWidget*>(ui->ImageView_MH_AdjScale)})
                    EXPECT_TRUE(adj->isHidden());
            }
        }
    }
}
