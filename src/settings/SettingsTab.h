// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pattern every settings tab follows. A tab lists its settings as rows
// (a control and the setting leaf it edits); the base loads them, stores a
// change, and answers its group's reset-to-default notification:
//   load:   pop-ups filled from the leaf's "Contents" mirror, working copies
//           taken from the "Current" mirrors and shown, actions connected,
//           the reset observed;
//   change: the control's value goes into the working copy, the mirror and
//           the leaf's "Current", and the whole store is written at once;
//   reset:  every row's "Default" mirror goes into the three places, the
//           store is written once, the controls are refreshed on the main
//           thread.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <deque>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
struct SettingLeaf;

// Which settings window a tab belongs to: the live view's and split screen's,
// or the whiteboard's. The whiteboard's tabs are the same classes with fewer
// settings.
enum class SettingsForm { Camera, Whiteboard };

class SettingsTab : public QWidget {
    Q_OBJECT
public:
    SettingsTab(QString group, SettingsForm form, QWidget* parent = nullptr);
    ~SettingsTab() override;  // stops observing the reset: a later reset never reaches a gone tab

    const QString& group() const { return group_; }
    SettingsForm form() const { return form_; }
    bool isWhiteboardForm() const { return form_ == SettingsForm::Whiteboard; }

    // "event_Set<group>SettingsToDefault".
    static std::string resetNotificationName(const QString& group);
    // The reset: defaults into working copies, mirrors and leaves, one write,
    // then the refresh on the main thread (waited for).
    void resetToDefaults();

    // A caption's text: the localised text of its key.
    static QString text(const char* key);

protected:
    struct Row {
        enum class Kind { PopUp, CheckBox, RadioPair, Text, Custom };  // Custom: the tab shows and stores it itself
        Kind kind = Kind::PopUp;
        const SettingLeaf* leaf = nullptr;
        QComboBox* popUp = nullptr;
        QCheckBox* checkBox = nullptr;
        QRadioButton* first = nullptr;   // on for "1"
        QRadioButton* second = nullptr;  // on for anything else
        QLineEdit* field = nullptr;
        std::string postAfterChange;     // posted after a stored change, when set
        bool stores = true;              // false: the control loads and resets but a click stores nothing
    };

    // Rows of the tab, in the order their settings load and reset.
    Row& addPopUp(const QStringList& keyPath, QComboBox* popUp);
    Row& addCheckBox(const QStringList& keyPath, QCheckBox* box);
    Row& addRadioPair(const QStringList& keyPath, QRadioButton* first, QRadioButton* second);
    Row& addText(const QStringList& keyPath, QLineEdit* field);
    Row& addCustom(const QStringList& keyPath);

    // Loading steps 2 to 6 for every row; tabs call it at the end of their set-up.
    void loadRows();
    // Loading's last step alone: observe the group's reset (loadRows does it too).
    void observeReset();
    // Fills a pop-up with the localised titles of a list, emptying it first.
    static void fillPopUp(QComboBox* popUp, const QStringList& entryKeys);
    // Selects the row a stored text names, or none when it lies outside the list.
    static void selectRow(QComboBox* popUp, const QString& storedIndex);
    // Shows a row's working copy in its control.
    void showRow(const Row& row);
    // Stores a new value of a row (working copy, mirror, leaf, one write) and
    // posts the row's notification.
    void storeRow(const Row& row, const QString& value);

    // The refresh after a reset: every row shown again. Tabs add their own steps.
    virtual void refreshAfterReset();
    // Called after a row's change was stored (enabling rules of a tab).
    virtual void rowStored(const Row& row) {}

    const std::deque<Row>& rows() const { return rows_; }
    static QLabel* caption(const char* key, QWidget* parent);

private:
    Row& addRow(Row row, const QStringList& keyPath);
    void connectRow(size_t index);

    QString group_;
    SettingsForm form_;
    std::deque<Row> rows_;
    bool loaded_ = false;
};
