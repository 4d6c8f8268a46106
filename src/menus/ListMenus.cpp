// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/ListMenus.h"

#include "ui_ListMenu.h"

#include <QListWidget>

#include "control/R5NCOM.h"
#include "control/UVCController.h"
#include "devices/MyVideo2.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"

namespace {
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

ListMenu::~ListMenu() = default;

int ListMenu::numberOfRows() const { return table_->count(); }

int ListMenu::selectedRow() const {
    const auto rows = table_->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

void ListMenu::fillRows(const QStringList& titles) {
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
    const int64_t stored = t.storedLamp();
    int64_t row = stored;
    if (t.isNetworkConnection()) {
        // The camera's own level; without an answer, the stored one (so nothing is sent back).
        const auto com = t.com();
        const std::optional<int> level = com ? com->GetLamp() : std::nullopt;
        row = level.value_or(int(stored));
    } else if (!t.isLiveView()) {
        const auto uvc = t.uvc();
        row = uvc ? uvc->get_R5N_LampControl() : -1;
        // A failed read selects nothing and is not stored.
        if (row >= 0 && row < kLampLevels) t.setStoredLamp(row);
    }
    selectRow(row >= 0 && row < kLampLevels ? int(row) : -1);
}

void LampMenu::applyRow(int level) {
    const MenuTarget& t = target();
    const int64_t stored = t.storedLamp();
    if (t.isLiveView())
        SysLogf("** selected item:%d, cuttent:%d", level, int(stored));
    else
        SysLogf("< select: %d, current: %d >", level, int(stored));
    if (level == stored) return;
    if (t.isNetworkConnection()) {
        if (auto com = t.com()) com->SetLamp(level);
        t.setStoredLamp(level);
        return;
    }
    const auto video = t.video();
    if (!video || video->strEU_Class != QLatin1String("R5N")) return;
    const auto uvc = t.uvc();
    const int answered = uvc ? uvc->set_R5N_LampControl(level) : -1;
    // A level the camera did not take is not the lamp's level.
    if (answered != -1) t.setStoredLamp(level);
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
        rotations_ = {0, 2, 4, 5};
    } else {
        arrayRotateItems = {Localized("0°"),   Localized("90°"),  Localized("180°"),
                            Localized("270°"), Localized("Flip"), Localized("Mirror")};
        rotations_ = {0, 1, 2, 3, 4, 5};
    }
    fillRows(arrayRotateItems);
    const int64_t stored = t.storedRotate();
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
