// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/ResolutionMenu.h"

#include "ui_ResolutionMenu.h"

#include <QListWidget>

#include "devices/MyVideoFormat2.h"
#include "platform/NotificationCenter.h"
#include "platform/SysLog.h"

// Lists the formats of the picture's camera and makes the chosen row the format in force.
// viewDidLoad() fills the list from the network or USB formats and selects the stored row;
// tableViewSelectionDidChange() handles that and later choices, storing index and format together
// and then posting the change notification. A row number is an index into the shared list, so the
// two must keep the same order.
ResolutionMenu::ResolutionMenu(MenuTarget target, QWidget* parent)
    : MenuViewController(target, target.closeName(MenuWord::Resolution), parent),
      ui_(std::make_unique<Ui::ResolutionMenu>()) {
    ui_->setupUi(this);
    setObjectName(target.isLiveView() ? QStringLiteral("MenuVResViewController")
                                      : QStringLiteral("Menu%1SS_Resolution").arg(target.paneNumber()));
    TableView_Format = ui_->TableView_Format;
}

ResolutionMenu::~ResolutionMenu() = default;

// Counts the shared list, not the rows in the widget, which are filled only once viewDidLoad() has
// run.
int ResolutionMenu::numberOfRows() const {
    const MenuTarget& t = target();
    return int(listCount(t.isNetworkConnection() ? t.networkFormats() : t.usbFormats()));
}

void ResolutionMenu::viewDidLoad() {
    const MenuTarget& t = target();
    const auto formats = listItems(t.isNetworkConnection() ? t.networkFormats() : t.usbFormats());
    TableView_Format->clear();
    // A null entry still gets a blank row, so that later rows keep their index.
    for (const auto& f : formats) TableView_Format->addItem(f ? f->strDisplayDescription : QString());
    connect(TableView_Format, &QListWidget::itemSelectionChanged, this, &ResolutionMenu::tableViewSelectionDidChange,
            Qt::UniqueConnection);
    // The opening selection goes through the same handling, which stops at the current row.
    const int64_t current = t.isNetworkConnection() ? t.networkFormatIndex() : t.usbFormatIndex();
    if (current >= 0 && current < TableView_Format->count())
        TableView_Format->setCurrentRow(int(current), QItemSelectionModel::ClearAndSelect);
}

void ResolutionMenu::tableViewSelectionDidChange() {
    const auto rows = TableView_Format->selectionModel()->selectedRows();
    if (rows.size() != 1) return;
    const int64_t i = rows.first().row();
    auto& g = gv();
    const MenuTarget& t = target();
    const bool network = t.isNetworkConnection();
    const int64_t before = network ? t.networkFormatIndex() : t.usbFormatIndex();
    if (t.isLiveView()) SysLogf("<* Selected: %d, Before: %d *>", int(i), int(before));
    // Ends the opening selection: nothing is stored or posted for the format already in force.
    if (i == before) return;
    if (network) {
        const auto format = listAt(t.networkFormats(), i);
        if (!format) return;
        t.setNetworkFormat(i, format);
    } else {
        const auto format = listAt(t.usbFormats(), i);
        if (!format) return;
        if (!t.isLiveView()) {
            t.setUsbFormat(i, format);
        } else {
            // The picture-in-picture camera that is the main camera keeps its format in step.
            g.updateLiveViewSources([&](LiveViewSources& s) {
                s.video.formatIndex = i;
                s.video.format = format;
                // With both on device 0, row 3 sets format 3 for both, each record taken from its
                // own list; a picture-in-picture camera on another device is left alone.
                if (s.pip.deviceIndex != s.video.deviceIndex) return;
                s.pip.formatIndex = i;
                s.pip.format = listAt(s.pip.formats, i);
            });
        }
    }
    NotificationCenter::defaultCenter().post(t.resolutionChangeName());
}
