// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output-file panel of every mode: the pictures and movies of the output
// folder, oldest first, each with a thumbnail and its name, then those kept
// in "Temp" (marked); open, delete and inspect them, save a kept one
// elsewhere, choose the folder and open it. The list slides in and out
// beside two arrow buttons, exactly one of which shows.
//
// The model is the shared `FindMyOutput` of GlobalVar (`myOutput`), the folder
// `stringOfPath_Output`. Files open through the workspace, alerts go through
// the alert presenter, the folder is chosen through the file-dialog presenter:
// tests replace all three.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class BarButton;
class OutputTableCellView;
class QMenu;
class QTableWidget;
class QFrame;

class OutputFilePanel : public QWidget {
    Q_OBJECT
public:
    // What differs between the modes that show the panel.
    struct Config {
        QString panelName = QStringLiteral("View_RSide");        // the sliding list
        QString browseName = QStringLiteral("Button_Output");     // chooses the output folder
        QString openFolderName = QStringLiteral("Button_Open");   // opens the output folder
        bool allowsMultipleSelection = true;
    };

    explicit OutputFilePanel(QWidget* parent = nullptr);
    OutputFilePanel(const Config& config, QWidget* parent);
    ~OutputFilePanel() override;

    // Names the outlets after the mode's layout (before initialize).
    void configure(const Config& config);
    const Config& config() const { return config_; }

    // Set-up at view load: titles and looks, the list hidden with the left
    // arrow showing, the folder listed into the shared model, the table filled.
    void initialize();

    // ---- sliding
    void display_View_RSide();
    void hidden_View_RSide();
    bool isPanelShown() const;
    // How much of the window's right edge the open list covers (0 while it is hidden).
    int coveredWidth() const;
    void Button_RSide_ArrowLeft_click();
    void Button_RSide_ArrowRight_click();
    // The arrows as the list's visibility asks: hidden list, left arrow; shown, right arrow.
    void syncArrowsWithPanel();
    void hideBothArrows();

    // ---- the list
    // Re-lists the output folder, reloads, selects and shows the newest file.
    void update_TableView_Output();
    // Reloads the rows from the shared model as it stands (no re-listing).
    void reloadData();
    void funcTableView_Output_Scroll2Bottom();
    int numberOfRows() const;
    std::vector<int> selectedRows() const;  // ascending
    void selectRows(const std::vector<int>& rows);
    // The row's cell; null for a row whose file no longer exists.
    OutputTableCellView* cellForRow(int row) const;
    // Whether the row's thumbnail has replaced its place-holder.
    bool hasThumbnail(int row) const;

    // ---- actions
    void Button_Output_click();  // Browse
    void Button_Open_click();    // the folder in the file manager
    void funcTableView_Output_doubleClick();
    // Fills the context menu for a right click on `clickedRow` (-1 for none).
    void menuNeedsUpdate(QMenu* menu, int clickedRow);
    void tableView_Output_RightClick_Open();
    void tableView_Output_RightClick_Delete();
    void tableView_Output_RightClick_Properties();
    // A movie or snapshot kept in "Temp" (marked in the list): Save As moves
    // it where the user chooses, never over a file that is there.
    bool isKeptRow(int row) const;
    void saveKeptRowAs(int row);

    // ---- outlets
    QWidget* View_RSide = nullptr;
    QFrame* ScrollView_Output = nullptr;
    QTableWidget* TableView_Output = nullptr;
    BarButton* Button_Browse = nullptr;      // named by config().browseName
    BarButton* Button_OpenFolder = nullptr;  // named by config().openFolderName
    BarButton* Button_RSide_ArrowLeft = nullptr;
    BarButton* Button_RSide_ArrowRight = nullptr;

    // The place-holders of rows whose thumbnail is not made yet.
    static QPixmap placeholderPicture();
    static QPixmap placeholderMovie();

signals:
    // The user chose another output folder with Browse.
    void outputFolderChosen(const QString& path);
    // The list slid in (true) or out.
    void panelShownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tellNotOpened(const QString& message, const QStringList& names);
    struct ThumbnailWorker;
    void build();
    void applyNames();
    void showContextMenu(const QPoint& pos);
    void requestVisibleThumbnails();
    void thumbnailArrived(quint64 generation, int row, const QImage& image);
    QString pathOfRow(int row) const;

    Config config_;
    quint64 generation_ = 0;  // rows made by an earlier reload ignore late thumbnails
    std::vector<char> thumbnailRequested_;
    std::vector<char> thumbnailShown_;
    std::shared_ptr<ThumbnailWorker> thumbnails_;
};

// The small information window of one output file: name, folder, size, date.
class OutputFileInfoWindow : public QWidget {
    Q_OBJECT
public:
    explicit OutputFileInfoWindow(const QString& path, QWidget* parent = nullptr);
    QString path() const { return path_; }

private:
    QString path_;
};
