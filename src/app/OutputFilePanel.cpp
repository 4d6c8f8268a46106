// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ImageProvider.h"
#include "app/OutputFilePanel.h"
#include "app/Tooltips.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <atomic>

#include "app/BarButton.h"
#include "app/FindMyOutput.h"
#include "app/GlobalVar.h"
#include "app/OutputFileName.h"
#include "app/OutputThumbnail.h"
#include "app/PushTransition.h"
#include "platform/Alerts.h"
#include "platform/Dispatch.h"
#include "platform/FileDialogs.h"
#include "platform/Localized.h"
#include "platform/Paths.h"
#include "platform/SysLog.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace {
// Shows the output folder's files, and those kept in Temp, in a list that slides in over the
// picture, and lets the user open, delete, save or inspect them. The file list lives in
// gv().myOutput(); table rows are indexes into it, so a changed model must be followed by
// reloadData before rows are used again. build makes the widgets, configure names them, and
// initialize sets titles and images, hides the list and fills it. Thumbnails are made on a worker
// queue for rows in view and come back to the panel's thread, where a generation number drops
// answers meant for an earlier list.
constexpr int kSlideMs = 100;
constexpr int kPanelWidth = 220;
constexpr int kRowHeight = 52;

// The shared model: the files of the output folder, then those kept in Temp.
void listOutputs(const QString& folder) {
    auto& g = gv();
    // The model is created on first use and then shared through gv(), so later calls refresh the
    // same object.
    if (!g.myOutput()) g.setMyOutput(std::make_shared<FindMyOutput>());
    g.myOutput()->findFilesIn(folder);
    g.myOutput()->findKeptIn(g.stringOfPath_SharedPublicTemp());
}

// A drawn stand-in where the icon theme has no document icon.
QString humanSize(qint64 bytes) {
    const QLocale locale;
    const QString exact = Localized("%1 bytes").arg(locale.toString(bytes));
    // Below 1000 the rounded size would say nothing more. In an English locale 1500000 becomes
    // "1.5 MB (1,500,000 bytes)".
    if (bytes < 1000) return exact;
    return QStringLiteral("%1 (%2)").arg(locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat), exact);
}

}  // namespace

// Makes thumbnails on its own thread; a cancelled worker skips what is queued.
struct OutputFilePanel::ThumbnailWorker {
    // Shared with every queued job, so a job can still read the flag whatever becomes of this
    // struct.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    SerialQueue queue{"OutputThumbnailQueue"};
};

QPixmap OutputFilePanel::placeholderPicture() {
    // Loaded on the first call and reused for every later row; a QPixmap needs the GUI application
    // to exist, so this must not run before it.
    static const QPixmap pm = namedImage(QStringLiteral("FilePicture"));
    return pm;
}

QPixmap OutputFilePanel::placeholderMovie() {
    static const QPixmap pm = namedImage(QStringLiteral("FileVideo"));
    return pm;
}

OutputFilePanel::OutputFilePanel(QWidget* parent) : OutputFilePanel(Config{}, parent) {}

OutputFilePanel::OutputFilePanel(const Config& config, QWidget* parent) : QWidget(parent) {
    // build comes first because configure works on the widgets it creates.
    build();
    configure(config);
}

OutputFilePanel::~OutputFilePanel() {
    // The flag is raised before the worker is dropped, so jobs still in the queue return at once
    // and do not make their pictures first. The pointer is null if no thumbnail was ever asked
    // for.
    if (thumbnails_) *thumbnails_->cancelled = true;
    thumbnails_.reset();  // waits for the job that runs
}

// May be called again later: it renames the widgets and switches the selection mode. selectRows
// reads the stored config too, so both follow the same setting.
void OutputFilePanel::configure(const Config& config) {
    config_ = config;
    applyNames();
    TableView_Output->setSelectionMode(config_.allowsMultipleSelection ? QAbstractItemView::ExtendedSelection
                                                                       : QAbstractItemView::SingleSelection);
}

void OutputFilePanel::applyNames() {
    View_RSide->setObjectName(config_.panelName);
    Button_Browse->setObjectName(config_.browseName);
    Button_OpenFolder->setObjectName(config_.openFolderName);
}

namespace {
// The panel runs the height of the picture beside it; only its arrow buttons
// and the list (while shown) take the pointer, so the picture's own controls
// under its empty strip stay usable.
class PointerMask : public QObject {
public:
    // Being a child of the panel, the filter is deleted with it. It watches the parts as well as
    // the panel, because hiding or moving one of them changes the mask without any event on the
    // panel itself.
    PointerMask(QWidget* panel, std::vector<QWidget*> parts) : QObject(panel), panel_(panel), parts_(std::move(parts)) {
        panel->installEventFilter(this);
        for (QWidget* w : parts_) w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: update(); break;
        default: break;
        }
        // The events are only observed, so each goes on to its widget.
        return false;
    }

private:
    void update() {
        // isHidden tells only whether the part itself was hidden, not whether its window is
        // showing, so the mask is right even before the panel appears. Positions are mapped
        // because the arrow buttons sit inside a container of their own.
        QRegion region;
        for (QWidget* w : parts_)
            if (!w->isHidden()) region += QRect(w->mapTo(panel_, QPoint(0, 0)), w->size());
        // An empty mask would mean no mask: keep one pixel outside the panel instead.
        panel_->setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
    }
    QWidget* panel_;
    std::vector<QWidget*> parts_;
};
}  // namespace

void OutputFilePanel::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* arrows = new QWidget(this);
    arrows->setObjectName("View_RSideArrows");
    auto* arrowColumn = new QVBoxLayout(arrows);
    arrowColumn->setContentsMargins(2, 6, 2, 6);
    // This stretch and the one after the buttons keep the arrows at mid height.
    arrowColumn->addStretch(1);
    Button_RSide_ArrowLeft = new BarButton(arrows);
    Button_RSide_ArrowLeft->setObjectName("Button_RSide_ArrowLeft");
    Button_RSide_ArrowRight = new BarButton(arrows);
    Button_RSide_ArrowRight->setObjectName("Button_RSide_ArrowRight");
    for (BarButton* b : {Button_RSide_ArrowLeft, Button_RSide_ArrowRight}) {
        b->setFixedSize(24, 44);
        arrowColumn->addWidget(b);
    }
    arrowColumn->addStretch(1);
    row->addWidget(arrows);

    View_RSide = new QWidget(this);
    View_RSide->setFixedWidth(kPanelWidth);
    // The list lies over the picture: it brings its own background.
    View_RSide->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(View_RSide);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    ScrollView_Output = new QFrame(View_RSide);
    ScrollView_Output->setObjectName("ScrollView_Output");
    auto* frameLayout = new QVBoxLayout(ScrollView_Output);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    TableView_Output = new QTableWidget(ScrollView_Output);
    TableView_Output->setObjectName("TableView_Output");
    // Hidden before the column comes, so the table does not measure header text it never shows.
    TableView_Output->horizontalHeader()->hide();
    TableView_Output->verticalHeader()->hide();
    TableView_Output->setColumnCount(1);
    TableView_Output->setShowGrid(false);
    TableView_Output->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableView_Output->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TableView_Output->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The single column fills the list's width, although its header is not shown.
    TableView_Output->horizontalHeader()->setStretchLastSection(true);
    TableView_Output->verticalHeader()->setDefaultSectionSize(kRowHeight);
    TableView_Output->setContextMenuPolicy(Qt::CustomContextMenu);
    frameLayout->addWidget(TableView_Output);
    // The stretch of 1 gives the list all spare height, and the two buttons below it keep theirs.
    column->addWidget(ScrollView_Output, 1);
    Button_Browse = new BarButton(View_RSide);
    Button_OpenFolder = new BarButton(View_RSide);
    for (BarButton* b : {Button_Browse, Button_OpenFolder}) {
        b->setMinimumHeight(30);
        column->addWidget(b);
    }
    row->addWidget(View_RSide);
    new PointerMask(this, {Button_RSide_ArrowLeft, Button_RSide_ArrowRight, View_RSide});

    nameIconButtons(this);
    connect(Button_RSide_ArrowLeft, &BarButton::action, this, [this] { Button_RSide_ArrowLeft_click(); });
    connect(Button_RSide_ArrowRight, &BarButton::action, this, [this] { Button_RSide_ArrowRight_click(); });
    connect(Button_Browse, &BarButton::action, this, [this] { Button_Output_click(); });
    connect(Button_OpenFolder, &BarButton::action, this, [this] { Button_Open_click(); });
    // The clicked cell is not passed on: a double click opens whatever is selected.
    connect(TableView_Output, &QTableWidget::cellDoubleClicked, this, [this] { funcTableView_Output_doubleClick(); });
    connect(TableView_Output, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showContextMenu(pos); });
    // Scrolling brings in rows that have no thumbnail yet.
    connect(TableView_Output->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { requestVisibleThumbnails(); });
    // The viewport is watched because a resize or a show can also uncover rows without moving the
    // scroll bar.
    TableView_Output->viewport()->installEventFilter(this);
}

void OutputFilePanel::initialize() {
    for (BarButton* b : {Button_Browse, Button_OpenFolder, Button_RSide_ArrowLeft, Button_RSide_ArrowRight})
        b->setCanSelected(false);
    Button_Browse->setHasBorder(true);
    Button_OpenFolder->setHasBorder(true);
    Button_RSide_ArrowLeft->setHasBorder(false);
    Button_RSide_ArrowRight->setHasBorder(false);
    Button_Browse->setTitle(Localized("Browse"));
    Button_OpenFolder->setTitle(Localized("Open"));
    // The list's own buttons are hidden with it, and so is the arrow that
    // closes it: their images are made after the first mode window's paint,
    // or when they are first needed.
    setBarButtonImagesWhenNeeded(Button_Browse, QStringLiteral("Output"));
    setBarButtonImagesWhenNeeded(Button_OpenFolder, QStringLiteral("Open"));
    // The list must be hidden before the arrows are synced, since they take their state from it,
    // and the loop below then picks each arrow's image loading by whether it is hidden.
    View_RSide->hide();
    syncArrowsWithPanel();
    for (auto [arrow, name] : {std::pair{Button_RSide_ArrowLeft, "ArrowLeft"}, std::pair{Button_RSide_ArrowRight, "ArrowRight"}})
        arrow->isHidden() ? setBarButtonImagesWhenNeeded(arrow, QLatin1String(name))
                          : setBarButtonImages(arrow, QLatin1String(name));
    // The model is read before the rows are built from it. As the list is hidden at this point, no
    // thumbnail is requested until it is first displayed.
    listOutputs(gv().stringOfPath_Output());
    reloadData();
}

// ---- sliding -------------------------------------------------------------------

bool OutputFilePanel::isPanelShown() const { return !View_RSide->isHidden(); }

// Counts the full panel with its arrow strip, not just the list; with the list closed the strip
// counts as covering nothing.
int OutputFilePanel::coveredWidth() const { return isPanelShown() ? width() : 0; }

void OutputFilePanel::display_View_RSide() {
    // A second call while open neither slides again nor repeats the signal.
    if (isPanelShown()) return;
    pushIn(View_RSide, PushEdge::Right, kSlideMs);
    // Asked only after the push in, because requests are ignored while the list is not visible.
    requestVisibleThumbnails();
    emit panelShownChanged(true);
}

void OutputFilePanel::hidden_View_RSide() {
    if (!isPanelShown()) return;
    pushOut(View_RSide, PushEdge::Right, kSlideMs);
    emit panelShownChanged(false);
}

// Opens the list and swaps the arrows, so that the one offered is always the one that undoes the
// last click.
void OutputFilePanel::Button_RSide_ArrowLeft_click() {
    display_View_RSide();
    Button_RSide_ArrowLeft->hide();
    Button_RSide_ArrowRight->show();
}

void OutputFilePanel::Button_RSide_ArrowRight_click() {
    hidden_View_RSide();
    Button_RSide_ArrowLeft->show();
    Button_RSide_ArrowRight->hide();
}

// The left arrow belongs to the closed list and the right one to the open list, so exactly one is
// unhidden afterwards. This also brings an arrow back after hideBothArrows.
void OutputFilePanel::syncArrowsWithPanel() {
    Button_RSide_ArrowLeft->setHidden(isPanelShown());
    Button_RSide_ArrowRight->setHidden(!isPanelShown());
}

void OutputFilePanel::hideBothArrows() {
    Button_RSide_ArrowLeft->hide();
    Button_RSide_ArrowRight->hide();
}

// ---- the list ------------------------------------------------------------------

QString OutputFilePanel::pathOfRow(int row) const {
    const auto output = gv().myOutput();
    if (!output || row < 0) return {};
    const auto files = output->arrayOutputPathFile();
    return row < int(files.size()) ? files[size_t(row)]->fileWithPath : QString();
}

// Counts the model's files, not the table's rows; the two agree once reloadData has run.
int OutputFilePanel::numberOfRows() const {
    const auto output = gv().myOutput();
    return output ? int(output->arrayOutputPathFile().size()) : 0;
}

// Rebuilds every row from the shared model without reading the folder again; listOutputs must run
// first if files have changed on disk.
void OutputFilePanel::reloadData() {
    // Read before the table is cleared, which also clears the selection.
    const std::vector<int> kept = selectedRows();
    // Answers from jobs queued for the old rows now carry an outdated number and are dropped in
    // thumbnailArrived.
    ++generation_;
    const auto output = gv().myOutput();
    const auto files = output ? output->arrayOutputPathFile() : std::vector<std::shared_ptr<OutputPathFile>>{};
    QTableWidget* table = TableView_Output;
    const QSignalBlocker block(table);
    table->clearContents();
    table->setRowCount(int(files.size()));
    // Both lists run parallel to the rows: the first marks rows that need no further job, the
    // second rows whose picture has arrived.
    thumbnailRequested_.assign(files.size(), 0);
    thumbnailShown_.assign(files.size(), 0);
    for (int i = 0; i < int(files.size()); ++i) {
        const OutputPathFile& file = *files[size_t(i)];
        // A row whose file has gone stays empty.
        if (!QFileInfo::exists(file.fileWithPath)) {
            // Marked as requested so that no job is made for it. The row still takes its place,
            // which keeps later row numbers equal to model indexes.
            thumbnailRequested_[size_t(i)] = 1;
            continue;
        }
        auto* cell = new OutputTableCellView;
        cell->setObjectName("Name");
        const bool movie = outputFileKindOfName(file.title) == OutputFileKind::Movie;
        cell->ImageView_File->setPixmap(movie ? placeholderMovie() : placeholderPicture());
        cell->TextField_File->setText(file.keptInTemp ? Localized("Output_KeptInTempRow").arg(file.title) : file.title);
        if (file.keptInTemp) {
            cell->setProperty("keptInTemp", true);
            cell->TextField_File->setStyleSheet(QStringLiteral("color: rgb(200, 120, 0);"));
            cell->setToolTip(Localized("Output_KeptInTempTip").arg(file.fileWithPath));
        }
        // The table takes ownership of the cell and deletes it when the row's widget is replaced
        // or removed.
        table->setCellWidget(i, 0, cell);
    }
    // Like a table reload, the selected row numbers stay as they were.
    std::vector<int> stillThere;
    // Numbers are kept, not files: rows 1 and 4 with three files left become row 1, which may now
    // show another file.
    for (int r : kept)
        if (r < int(files.size())) stillThere.push_back(r);
    selectRows(stillThere);
    requestVisibleThumbnails();
}

// Reads the folder and Temp again, rebuilds the rows and selects the last one, in that order,
// since each step works on the result of the one before.
void OutputFilePanel::update_TableView_Output() {
    listOutputs(gv().stringOfPath_Output());
    reloadData();
    funcTableView_Output_Scroll2Bottom();
}

void OutputFilePanel::funcTableView_Output_Scroll2Bottom() {
    const int count = numberOfRows();
    if (count == 0) return;
    selectRows({count - 1});
    TableView_Output->scrollToBottom();
    TableView_Output->scrollTo(TableView_Output->model()->index(count - 1, 0));
    // Asked directly because the scroll bar reports only a changed value, and the list may already
    // have been at the bottom. Rows already requested are skipped, so a repeated call costs
    // little.
    requestVisibleThumbnails();
}

std::vector<int> OutputFilePanel::selectedRows() const {
    std::vector<int> rows;
    const auto* sel = TableView_Output->selectionModel();
    if (!sel) return rows;
    for (const QModelIndex& i : sel->selectedRows()) rows.push_back(i.row());
    // The selection model lists rows in no promised order; callers get them ascending, so front()
    // is the topmost row and back() the lowest.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the selection with the given rows and skips numbers the table does not have. An empty
// list just clears it.
void OutputFilePanel::selectRows(const std::vector<int>& rows) {
    QTableWidget* table = TableView_Output;
    table->clearSelection();
    auto* sel = table->selectionModel();
    for (int r : rows) {
        if (r < 0 || r >= table->rowCount()) continue;
        sel->select(table->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // In single selection the first valid row wins.
        if (!config_.allowsMultipleSelection) break;
    }
    // The current row follows for keyboard use; NoUpdate keeps this from altering the selection
    // just made.
    if (!rows.empty() && rows.back() >= 0 && rows.back() < table->rowCount())
        sel->setCurrentIndex(table->model()->index(rows.back(), 0), QItemSelectionModel::NoUpdate);
}

// Null for a row without a cell, such as one whose file has gone, so callers must test the result.
OutputTableCellView* OutputFilePanel::cellForRow(int row) const {
    return qobject_cast<OutputTableCellView*>(TableView_Output->cellWidget(row, 0));
}

// True only once a picture has arrived in the current list; a placeholder does not count, and a
// row out of range gives false.
bool OutputFilePanel::hasThumbnail(int row) const {
    return row >= 0 && row < int(thumbnailShown_.size()) && thumbnailShown_[size_t(row)];
}

bool OutputFilePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TableView_Output->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        requestVisibleThumbnails();
    return QWidget::eventFilter(watched, event);
}

// Thumbnails are made for the rows in view only, one job per row, on the
// worker's thread; the place-holder shows until the job answers.
void OutputFilePanel::requestVisibleThumbnails() {
    QTableWidget* table = TableView_Output;
    if (table->rowCount() == 0 || !View_RSide->isVisible()) return;
    const int height = table->viewport()->height();
    // rowAt gives -1 where there is no row. An unscrolled viewport 260 high with rows of 52 gives
    // rows 0 to 4; if the rows end above the lower edge, the last row of the table is used.
    int first = table->rowAt(0);
    int last = table->rowAt(std::max(0, height - 1));
    if (first < 0) first = 0;
    if (last < 0) last = table->rowCount() - 1;
    if (!thumbnails_) thumbnails_ = std::make_shared<ThumbnailWorker>();
    for (int row = first; row <= last && row < int(thumbnailRequested_.size()); ++row) {
        if (thumbnailRequested_[size_t(row)]) continue;
        const QString path = pathOfRow(row);
        OutputTableCellView* cell = cellForRow(row);
        // The request mark is still unset here, so such a row is tried again on the next call.
        if (path.isEmpty() || !cell) continue;
        // Set when the job is queued, not when it answers, so scrolling back and forth does not
        // queue the row twice. If no image can be made the mark stays, and the placeholder remains
        // until the next reload.
        thumbnailRequested_[size_t(row)] = 1;
        const OutputFileKind kind = outputFileKindOfName(QFileInfo(path).fileName());
        const quint64 generation = generation_;
        QPointer<OutputFilePanel> self(this);
        // The job works on copies taken here, because the list may be reloaded or the panel closed
        // before its turn comes.
        thumbnails_->queue.async([cancelled = thumbnails_->cancelled, self, generation, row, path, kind] {
            if (*cancelled) return;
            const QImage image = makeOutputThumbnail(path, kind);
            // The flag is tested again because making the picture can take long enough for the
            // panel to go away meanwhile.
            if (image.isNull() || *cancelled) return;
            // Queued to the panel's thread, as widgets may be touched only there.
            QMetaObject::invokeMethod(
                self.data(), [self, generation, row, image] {
                    if (self) self->thumbnailArrived(generation, row, image);
                },
                Qt::QueuedConnection);
        });
    }
}

void OutputFilePanel::thumbnailArrived(quint64 generation, int row, const QImage& image) {
    // A job queued for row 2 under generation 7 is ignored once a reload has made it 8: row 2 may
    // by then be another file.
    if (generation != generation_) return;
    OutputTableCellView* cell = cellForRow(row);
    if (!cell) return;
    const QSize box = cell->ImageView_File->size();
    // The QPixmap is made here because the worker deals only in QImage, which may be used off the
    // GUI thread. The proportions are kept: in a box of 64 by 48, a picture of 640 by 360 becomes
    // 64 by 36.
    cell->ImageView_File->setPixmap(
        QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    if (row < int(thumbnailShown_.size())) thumbnailShown_[size_t(row)] = 1;
}

// ---- actions -------------------------------------------------------------------

void OutputFilePanel::Button_Output_click() {
    auto& g = gv();
    const QString path = chooseFolder(Localized("Browse"), g.stringOfPath_Output(), window());
    // An empty path means no folder was chosen, and everything stays as it was.
    if (path.isEmpty()) return;
    g.setStringOfPath_Output(path);
    SysLog(QStringLiteral("< Select output: %1 >").arg(path));
    storeOutputFolder(path);
    listOutputs(path);
    reloadData();
    // Sent last, so whoever listens finds the new folder set and its files already listed.
    emit outputFolderChosen(path);
}

void OutputFilePanel::Button_Open_click() {
    const QString folder = gv().stringOfPath_Output();
    if (!workspaceOpenFolder(folder)) tellNotOpened(Localized("Output_NoFileManager"), {folder});
}

void OutputFilePanel::funcTableView_Output_doubleClick() {
    // Failures are gathered so that several selected files lead to one message, not one each.
    QStringList notOpened;
    for (int row : selectedRows()) {
        const QString path = pathOfRow(row);
        if (!path.isEmpty() && !workspaceOpenFile(path)) notOpened << QFileInfo(path).fileName();
    }
    if (!notOpened.isEmpty()) tellNotOpened(Localized("Output_NoApplication"), notOpened);
}

// The desktop has no application for what the user asked to open: said on
// screen, not only in the log.
void OutputFilePanel::tellNotOpened(const QString& message, const QStringList& names) {
    SysLogf("<* Nothing on this desktop opens: %s *>", names.join(", ").toUtf8().constData());
    showMessage(message, names.join('\n'), window());
}

void OutputFilePanel::tableView_Output_RightClick_Open() { funcTableView_Output_doubleClick(); }

void OutputFilePanel::menuNeedsUpdate(QMenu* menu, int clickedRow) {
    menu->clear();
    const std::vector<int> selected = selectedRows();
    // Leaves the menu empty for a click below the rows or on an unselected one, and
    // showContextMenu then shows nothing. The actions work on the whole selection, so the clicked
    // row has to be part of it.
    if (clickedRow < 0 || std::find(selected.begin(), selected.end(), clickedRow) == selected.end()) return;
    menu->addAction(Localized("Open"), this, [this] { tableView_Output_RightClick_Open(); });
    menu->addAction(Localized("Delete"), this, [this] { tableView_Output_RightClick_Delete(); });
    // With one row selected, the test above has shown it to be the clicked one, so its number can
    // go straight into the action.
    if (selected.size() == 1 && isKeptRow(clickedRow))
        menu->addAction(Localized("Output_SaveKeptAs"), this, [this, clickedRow] { saveKeptRowAs(clickedRow); });
    menu->addSeparator();
    menu->addAction(Localized("Properties"), this, [this] { tableView_Output_RightClick_Properties(); });
}

void OutputFilePanel::showContextMenu(const QPoint& pos) {
    // No parent: the panel going away while the menu is open must not delete it.
    QMenu menu;
    // The position is in viewport coordinates, as is usual for a scroll area's context menu
    // signal, so it suits rowAt here and mapToGlobal below without conversion.
    menuNeedsUpdate(&menu, TableView_Output->rowAt(pos.y()));
    if (menu.isEmpty()) return;
    menu.exec(TableView_Output->viewport()->mapToGlobal(pos));
}

void OutputFilePanel::tableView_Output_RightClick_Delete() {
    const std::vector<int> selected = selectedRows();
    if (selected.empty()) return;
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.buttons = {Localized("OK"), Localized("Cancel")};
    // Paths are collected before the question is asked: the list may be reloaded while the alert
    // is open, and row numbers could then mean other files.
    std::vector<QString> paths;
    if (selected.size() == 1) {
        // The menu opens only on a selected row: the clicked row is the selected one.
        const QString path = pathOfRow(selected.front());
        if (path.isEmpty()) return;
        alert.messageText = QFileInfo(path).fileName();
        alert.informativeText = Localized("Are you sure you want to delete selected file");
        paths.push_back(path);
    } else {
        alert.messageText = Localized("Are you sure you want to delete selected files");
        for (int row : selected)
            if (const QString path = pathOfRow(row); !path.isEmpty()) paths.push_back(path);
    }
    // The answer is the index into the buttons above, so only 0, the OK button, goes on to delete.
    if (showAlert(alert, window()) != 0) return;
    for (const QString& path : paths) moveToTrash(path);
    update_TableView_Output();
}

bool OutputFilePanel::isKeptRow(int row) const {
    const auto output = gv().myOutput();
    if (!output || row < 0) return false;
    const auto files = output->arrayOutputPathFile();
    return row < int(files.size()) && files[size_t(row)]->keptInTemp;
}

void OutputFilePanel::saveKeptRowAs(int row) {
    const QString from = pathOfRow(row);
    // Checked again because the list may have changed between opening the menu and choosing the
    // action.
    if (from.isEmpty() || !isKeptRow(row)) return;
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::SaveFile;
    r.title = Localized("Output_SaveKeptAs");
    r.directory = documentsFolder();
    r.proposedName = QFileInfo(from).fileName();
    r.allowedTypes = {QFileInfo(from).suffix()};
    r.canCreateDirectories = true;
    // The answer may come after the panel has gone. The path is held by value, so the file is
    // still saved then; only the message's parent and the refresh depend on the panel.
    QPointer<OutputFilePanel> self(this);
    beginFileDialog(r, window(), [self, from](const FileDialogAnswer& a) {
        if (a.paths.isEmpty() || a.paths.first().isEmpty()) return;
        const QString to = a.paths.first();
        QString why;
        // Never over a file that is there: the user picks another name.
        if (OutputFileName::moveWithoutReplacing(from, to, &why)) {
            SysLogf("<* Output: a file kept in Temp was saved as %s *>", to.toUtf8().constData());
        } else {
            SysLogf("<* Output: %s could not be saved as %s: %s *>", from.toUtf8().constData(), to.toUtf8().constData(),
                    why.toUtf8().constData());
            showMessage(Localized("Output_KeptNotSaved"), QStringLiteral("%1\n%2").arg(to, why),
                        self ? self->window() : nullptr);
        }
        // Refreshed after a failure too. After a success the file is no longer listed from Temp,
        // and it shows as an ordinary row if it was saved into the output folder.
        if (self) self->update_TableView_Output();
    });
}

void OutputFilePanel::tableView_Output_RightClick_Properties() {
    for (int row : selectedRows()) {
        const QString path = pathOfRow(row);
        if (path.isEmpty()) continue;
        // Each selected file gets a window of its own, which deletes itself on closing or goes
        // with its parent window.
        auto* info = new OutputFileInfoWindow(path, window());
        info->show();
    }
}

// ---- information window ----------------------------------------------------------

OutputFileInfoWindow::OutputFileInfoWindow(const QString& path, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(path) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("OutputFileInfoWindow");
    // The details are read once, when the window is built; later changes to the file do not appear
    // in it.
    const QFileInfo info(path);
    setWindowTitle(Localized("%1 Info").arg(info.fileName()));
    auto* form = new QFormLayout(this);
    // Makes one value label; the object name lets it be found from outside, and the text can be
    // selected with the mouse for copying.
    const auto field = [&](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);  // file names are never rich text
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    form->addRow(Localized("Name:"), field("TextField_Name", info.fileName()));
    form->addRow(Localized("Where:"), field("TextField_Folder", QDir::toNativeSeparators(info.absolutePath())));
    form->addRow(Localized("Size:"), field("TextField_Size", humanSize(info.size())));
    form->addRow(Localized("Modified:"),
                 field("TextField_Date", QLocale().toString(info.lastModified(), QLocale::LongFormat)));
}
