// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/GlobalVar.h"
#include "app/SettingLeaves.h"
#include "app/SettingValues.h"
#include "app/Settings.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtil.h"
#include "platform/SysLog.h"

// Ties controls to setting leaves through one list of rows, so that a tab only has to name the
// pairs. A tab adds its rows first and then calls loadRows, which shows the values, connects the
// controls and begins to observe the reset. From then on a user's change runs through storeRow and
// a reset through resetToDefaults, and both set the working copy that showRow reads. The
// connections remember a row by its index, so rows must keep their places once connected.
SettingsTab::SettingsTab(QString group, SettingsForm form, QWidget* parent)
    : QWidget(parent), group_(std::move(group)), form_(form) {}

SettingsTab::~SettingsTab() { NotificationCenter::defaultCenter().removeObserver(this); }

// Group "PIP" gives "event_SetPIPSettingsToDefault"; whoever posts a reset must use exactly this
// name for the tab to hear it.
std::string SettingsTab::resetNotificationName(const QString& group) {
    return ("event_Set" + group + "SettingsToDefault").toStdString();
}

QString SettingsTab::text(const char* key) { return Localized(key); }

QLabel* SettingsTab::caption(const char* key, QWidget* parent) {
    auto* l = new QLabel(text(key), parent);
    // Plain text keeps a translation containing angle brackets from being rendered as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

SettingsTab::Row& SettingsTab::addRow(Row row, const QStringList& keyPath) {
    row.leaf = findSettingLeaf(keyPath);
    // An unknown path is logged and the row kept with a null leaf. Loading, showing, storing and
    // resetting each skip such a row, so its control appears but saves nothing.
    if (!row.leaf) SysLogf("<* settings: no leaf %s *>", keyPath.join('/').toUtf8().constData());
    rows_.push_back(row);
    // A deque keeps references to its elements valid when more are pushed at the end, so a tab may
    // hold this one and set postAfterChange on it after adding further rows.
    return rows_.back();
}

SettingsTab::Row& SettingsTab::addPopUp(const QStringList& keyPath, QComboBox* popUp) {
    Row r;
    r.kind = Row::Kind::PopUp;
    r.popUp = popUp;
    return addRow(r, keyPath);
}

SettingsTab::Row& SettingsTab::addCheckBox(const QStringList& keyPath, QCheckBox* box) {
    Row r;
    r.kind = Row::Kind::CheckBox;
    r.checkBox = box;
    return addRow(r, keyPath);
}

SettingsTab::Row& SettingsTab::addRadioPair(const QStringList& keyPath, QRadioButton* first, QRadioButton* second) {
    Row r;
    r.kind = Row::Kind::RadioPair;
    r.first = first;
    r.second = second;
    // The pair is kept apart by the tab, not by a shared parent's exclusivity,
    // so a click on the button already on still reaches its action.
    first->setAutoExclusive(false);
    second->setAutoExclusive(false);
    return addRow(r, keyPath);
}

SettingsTab::Row& SettingsTab::addText(const QStringList& keyPath, QLineEdit* field) {
    Row r;
    r.kind = Row::Kind::Text;
    r.field = field;
    return addRow(r, keyPath);
}

SettingsTab::Row& SettingsTab::addCustom(const QStringList& keyPath) {
    Row r;
    r.kind = Row::Kind::Custom;
    // connectRow passes over the row, yet its leaf still takes part in loading and in the reset.
    r.stores = false;
    return addRow(r, keyPath);
}

// Adding to an empty pop-up makes its first row current, so the wanted row has to be selected
// afterwards, as loadRows does through showRow.
void SettingsTab::fillPopUp(QComboBox* popUp, const QStringList& entryKeys) {
    const QSignalBlocker block(popUp);
    popUp->clear();
    for (const QString& key : entryKeys) popUp->addItem(Localized(key));
}

void SettingsTab::selectRow(QComboBox* popUp, const QString& storedIndex) {
    const long long i = rowOf(storedIndex);
    const QSignalBlocker block(popUp);
    // The range is tested before narrowing to int, so a huge number can't wrap onto a real row.
    // With 4 rows, 3 selects the last one and 4 clears the selection.
    popUp->setCurrentIndex(i >= 0 && i < popUp->count() ? int(i) : -1);
}

void SettingsTab::showRow(const Row& row) {
    if (!row.leaf) return;
    auto& g = gv();
    // The leaf holds pointers to GlobalVar member functions, so this one call reads the working
    // copy of whichever setting the row edits.
    const QString value = (g.*row.leaf->workingCopy)();
    const bool on = switchIsOn(value);
    switch (row.kind) {
    case Row::Kind::PopUp:
        selectRow(row.popUp, value);
        break;
    case Row::Kind::CheckBox: {
        const QSignalBlocker block(row.checkBox);
        row.checkBox->setChecked(on);
        break;
    }
    case Row::Kind::RadioPair: {
        const QSignalBlocker b1(row.first), b2(row.second);
        row.first->setChecked(on);
        row.second->setChecked(!on);
        break;
    }
    case Row::Kind::Text: {
        const QSignalBlocker block(row.field);
        row.field->setText(value);
        break;
    }
    case Row::Kind::Custom:
        break;
    }
}

// Call it once, after the last row was added: connectRow has no guard against repeats, and a
// second call would store each change twice.
void SettingsTab::loadRows() {
    auto& g = gv();
    for (const Row& row : rows_) {
        if (!row.leaf) continue;
        // Pop-ups are filled before any row is shown, since selectRow would find no row to select
        // in an empty one.
        if (row.kind == Row::Kind::PopUp) fillPopUp(row.popUp, row.leaf->hasContents() ? (g.*row.leaf->contents)() : QStringList{});
    }
    for (const Row& row : rows_)
        if (row.leaf) (g.*row.leaf->setWorkingCopy)((g.*row.leaf->current)());
    for (size_t i = 0; i < rows_.size(); ++i) {
        showRow(rows_[i]);
        connectRow(i);
    }
    observeReset();
}

void SettingsTab::observeReset() {
    // Keeps a tab that calls both observeReset and loadRows from registering twice and resetting
    // twice for one notification.
    if (loaded_) return;
    loaded_ = true;
    NotificationCenter::defaultCenter().addObserver(this, resetNotificationName(group_),
                                                    [this](const Notification&) { resetToDefaults(); });
}

// Relies on signals that setCurrentIndex, setChecked and setText do not emit, so showing a value
// never stores it again. The lambdas capture the index and look the row up when they run.
void SettingsTab::connectRow(size_t index) {
    const Row& row = rows_[index];
    if (!row.stores) return;
    switch (row.kind) {
    case Row::Kind::PopUp:
        // What is stored is the row number as text: choosing the third entry stores "2".
        connect(row.popUp, qOverload<int>(&QComboBox::activated), this,
                [this, index](int) { storeRow(rows_[index], QString::number(rows_[index].popUp->currentIndex())); });
        break;
    case Row::Kind::CheckBox:
        connect(row.checkBox, &QCheckBox::clicked, this, [this, index] {
            storeRow(rows_[index], rows_[index].checkBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        });
        break;
    case Row::Kind::RadioPair:
        // A radio acts only when it is on after the click; it then turns its partner off.
        connect(row.first, &QRadioButton::clicked, this, [this, index] {
            const Row& r = rows_[index];
            if (!r.first->isChecked()) return;
            const QSignalBlocker block(r.second);
            r.second->setChecked(false);
            storeRow(r, QStringLiteral("1"));
        });
        connect(row.second, &QRadioButton::clicked, this, [this, index] {
            const Row& r = rows_[index];
            if (!r.second->isChecked()) return;
            const QSignalBlocker block(r.first);
            r.first->setChecked(false);
            storeRow(r, QStringLiteral("0"));
        });
        break;
    case Row::Kind::Text:
        // Every change the user makes is stored as it is typed, unchanged.
        connect(row.field, &QLineEdit::textEdited, this, [this, index](const QString& t) { storeRow(rows_[index], t); });
        break;
    case Row::Kind::Custom:
        break;
    }
}

void SettingsTab::storeRow(const Row& row, const QString& value) {
    // Without a leaf the change ends here, with neither rowStored nor a notification.
    if (!row.leaf) return;
    auto& g = gv();
    (g.*row.leaf->setWorkingCopy)(value);
    // A failed write keeps the value in force for this run; the next good write saves it.
    if (!storeSettingLeafCurrents({{row.leaf, value}}))
        SysLogf("<* settings: could not save %s *>", row.leaf->keyPath.join('/').toUtf8().constData());
    // Reached even when the write failed, because the new value is already in force. The tab's own
    // rules run before outside observers are told.
    rowStored(row);
    if (!row.postAfterChange.empty()) NotificationCenter::defaultCenter().post(row.postAfterChange);
}

// Bypasses storeRow, so rowStored and postAfterChange do not run for a reset. A tab with enabling
// rules must apply them again in its refreshAfterReset.
void SettingsTab::resetToDefaults() {
    auto& g = gv();
    std::vector<std::pair<const SettingLeaf*, QString>> values;
    for (const Row& row : rows_) {
        if (!row.leaf) continue;
        const QString d = (g.*row.leaf->defaultValue)();
        (g.*row.leaf->setWorkingCopy)(d);
        values.emplace_back(row.leaf, d);
    }
    // The values were gathered so that all rows share one write. A failure is only logged, and the
    // refresh below still shows the defaults, as it reads the working copies.
    if (!values.empty() && !storeSettingLeafCurrents(values))
        SysLogf("<* settings: could not save the %s defaults *>", group_.toUtf8().constData());
    // The refresh touches widgets, which Qt allows on the main thread only, while the reset may be
    // called from another.
    runOnMainThread([this] { refreshAfterReset(); }, true);
}

void SettingsTab::refreshAfterReset() {
    // Restores values and selections but does not refill pop-ups. An override that still wants its
    // rows shown has to call this version itself.
    for (const Row& row : rows_) showRow(row);
}
