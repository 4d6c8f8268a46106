// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/ListMenus.h"

#include "ui_ListMenu.h"

#include <QListWidget>
#include <QPointer>

#include "control/CameraQueue.h"
#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "devices/MyVideo2.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"

namespace {
// Runs the menus made of one list of rows. A subclass fills its rows in viewDidLoad() and selects
// the one in force; a selection change, whether the user's or the code's, passes through
// selectionDidChange() to applyRow(), which stops when the row already matches the stored setting.
// Lamp reads and writes travel over the picture's CameraQueue and come back as a second function
// that updates the list and the stored level. Rotation touches only shared state.
constexpr int kLampLevels = 4;  // off and three levels
constexpr int32_t kStopMotionPanel = 2;
}  // namespace

// ---- one list ----------------------------------------------------------------------------

ListMenu::ListMenu(MenuTarget target, MenuWord word, QWidget* parent)
    : MenuViewController(target, target.closeName(word), parent), ui_(std::make_unique<Ui::ListMenu>()) {
    ui_->setupUi(this);
    table_ = ui_->TableView;
    connect(table_, &QListWidget::itemSelectionChanged, this, &ListMenu::selectionDidChange);
}

// Defaulted here because the header only forward-declares Ui::ListMenu, and unique_ptr needs the
// complete type to delete it.
ListMenu::~ListMenu() = default;

int ListMenu::numberOfRows() const { return table_->count(); }

int ListMenu::selectedRow() const {
    const auto rows = table_->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

void ListMenu::fillRows(const QStringList& titles) {
    // Refilling is not a choice, so the list's signals are held back while rows come and go.
    const QSignalBlocker quiet(table_);
    table_->clear();
    for (const QString& t : titles) table_->addItem(t);
}

void ListMenu::selectRow(int row) {
    if (row >= 0 && row < table_->count())
        table_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    else
        table_->clearSelection();
}

void ListMenu::selectionDidChange() {
    const int row = selectedRow();
    if (row >= 0) applyRow(row);
}

// ---- lamp ---------------------------------------------------------------------------------

LampMenu::LampMenu(MenuTarget target, QWidget* parent) : ListMenu(target, MenuWord::Lamp, parent) {
    setObjectName(target.isLiveView() ? QStringLiteral("MenuVLampViewController")
                                      : QStringLiteral("Menu%1SS_Lamp").arg(target.paneNumber()));
    TableView_Lamp = table();
    TableView_Lamp->setObjectName(QStringLiteral("TableView_Lamp"));
}

void LampMenu::viewDidLoad() {
    arrayLampItems = {Localized("OFF"), Localized("Level 1"), Localized("Level 2"), Localized("Level 3")};
    fillRows(arrayLampItems);
    const MenuTarget& t = target();
    const bool network = t.isNetworkConnection();
    if (!network && t.isLiveView()) {
        showLevel(t.storedLamp());
        return;
    }
    // The camera's own level, asked on its queue; the rows wait for the answer.
    const auto com = network ? t.com() : nullptr;
    const auto uvc = network ? nullptr : t.uvc();
    if (network && !com) {
        showLevel(t.storedLamp());
        return;
    }
    // No row can be clicked until the answer is in, so a choice cannot cross the reading.
    table()->setEnabled(false);
    CameraQueue::of(t.paneNumber()).ask(this, [this, network, com, uvc] {
        // The USB reading is wrapped in an optional that always holds a value, -1 without a
        // controller, so the reply may dereference it; a network reading can be empty.
        const std::optional<int> level = network ? com->GetLamp() : std::optional<int>(uvc ? uvc->get_R5N_LampControl() : -1);
        return [this, network, level] {
            table()->setEnabled(true);
            const MenuTarget& t = target();
            // Without an answer a network camera shows the stored level (so
            // nothing is sent back); a failed USB read selects nothing and is not stored.
            const int64_t row = network ? level.value_or(int(t.storedLamp())) : *level;
            // Stored before the row is selected: with 0 stored and 2 read, applyRow(2) then finds
            // 2 already stored and sends nothing. A network reading that differs is left to
            // applyRow(), which stores and sends it.
            if (!network && row >= 0 && row < kLampLevels) t.setStoredLamp(row);
            showLevel(row);
        };
    });
}

void LampMenu::showLevel(int64_t level) { selectRow(level >= 0 && level < kLampLevels ? int(level) : -1); }

void LampMenu::applyRow(int level) {
    const MenuTarget& t = target();
    const int64_t stored = t.storedLamp();
    if (t.isLiveView())
        SysLogf("** selected item:%d, cuttent:%d", level, int(stored));
    else
        SysLogf("< select: %d, current: %d >", level, int(stored));
    // A level still on its way to the camera counts as the current one.
    if (level == askedLevel_.value_or(stored)) return;
    if (t.isNetworkConnection()) {
        t.setStoredLamp(level);
        if (auto com = t.com()) CameraQueue::of(t.paneNumber()).send([com, level] { com->SetLamp(level); });
        return;
    }
    const auto video = t.video();
    if (!video || video->strEU_Class != QLatin1String("R5N")) return;
    const auto uvc = t.uvc();
    if (!uvc) return;
    // The stored level changes only after the camera answers, so the request is remembered
    // meanwhile. With 0 stored and 2 on its way, a click on 0 compares with 2 and is sent;
    // compared with the stored 0 it would be dropped.
    askedLevel_ = level;
    // The answer must be stored even if the menu has closed, so it is bound to no receiver,
    // carries its own copy of the target and checks self before touching the menu.
    QPointer<LampMenu> self(this);
    CameraQueue::of(t.paneNumber()).ask(nullptr, [self, t, uvc, level] {
        const int answered = uvc->set_R5N_LampControl(level);
        return [self, t, level, answered] {
            // A level the camera did not take is not the lamp's level.
            if (answered != -1) t.setStoredLamp(level);
            // After requests for 2 and then 3, the answer to 2 leaves the 3 in place.
            if (self && self->askedLevel_ == level) self->askedLevel_.reset();
        };
    });
}

// ---- rotate --------------------------------------------------------------------------------

RotateMenu::RotateMenu(MenuTarget target, QWidget* parent) : ListMenu(target, MenuWord::Rotate, parent) {
    setObjectName(target.isLiveView() ? QStringLiteral("MenuVRotateViewController")
                                      : QStringLiteral("Menu%1SS_Rotate").arg(target.paneNumber()));
    TableView_Rotate = table();
    TableView_Rotate->setObjectName(QStringLiteral("TableView_Rotate"));
}

void RotateMenu::viewDidLoad() {
    const MenuTarget& t = target();
    if (t.isLiveView() && gv().nFuncExpandSelected() == kStopMotionPanel) {
        arrayRotateItems = {Localized("0°"), Localized("180°"), Localized("Flip"), Localized("Mirror")};
        // rotations_ runs parallel to the titles: row 2 stores 4 here but 2 in the full layout.
        // isStopMotionLayout() goes by the count of four.
        rotations_ = {0, 2, 4, 5};
    } else {
        arrayRotateItems = {Localized("0°"),   Localized("90°"),  Localized("180°"),
                            Localized("270°"), Localized("Flip"), Localized("Mirror")};
        rotations_ = {0, 1, 2, 3, 4, 5};
    }
    fillRows(arrayRotateItems);
    const int64_t stored = t.storedRotate();
    // A stored 90° (1) has no row in the short layout, so row stays -1 and nothing is selected.
    int row = -1;
    for (size_t i = 0; i < rotations_.size(); ++i)
        if (rotations_[i] == stored) row = int(i);
    selectRow(row);
}

void RotateMenu::applyRow(int row) {
    if (row < 0 || size_t(row) >= rotations_.size()) return;
    const MenuTarget& t = target();
    const int64_t rotate = rotations_[size_t(row)];
    if (rotate == t.storedRotate()) return;
    // Only a streaming picture turns; the stored value belongs to the camera's picture.
    if (!t.isLiveView() && t.paneStatus() != kPaneStatusStreaming) return;
    t.setStoredRotate(rotate);
}
