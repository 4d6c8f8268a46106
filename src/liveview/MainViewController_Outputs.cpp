// The output services of the live view that its set-up and frame road call:
// the right panel and bottom bar, the output-file list, the stop-motion frame
// list and counter, and the recorder's sample hand-over.

#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QImageReader>
#include <QPainter>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QUrl>


#include "app/FindMyOutput.h"
#include "app/GlobalVar.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/MainViewController.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {
constexpr int kBSideCornerRadius = 15;
// Onion-skin opacity of the stop-motion frame under the live picture.
constexpr double kOnionSkinAlpha = 0.3;
}  // namespace

void MainViewController::initializeUI_View_RSide() {
    ui->Button_Output->setTitle(Localized("Browse"));
    ui->Button_Open->setTitle(Localized("Open"));
    ui->Button_RSide_ArrowLeft->setCanSelected(false);
    ui->Button_RSide_ArrowRight->setCanSelected(false);
    ui->View_RSide->show();
    QTableWidget* table = ui->TableView_Output;
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { funcTableView_Output_doubleClick(row); });
    table->setContextMenuPolicy(Qt::CustomContextMenu);
}

void MainViewController::initializeUI_View_BSide() {
    const QString rounded = QString("background: rgba(40, 40, 40, 200); border-radius: %1px;").arg(kBSideCornerRadius);
    ui->Label_BSide_BG->setStyleSheet(rounded);
    ui->Label_BSideExpand_BG->setStyleSheet(rounded);
    ui->Button_FuncExpand_Snapshot->setTitle(Localized("Snapshot"));
    ui->Button_FuncExpand_Record->setTitle(Localized("Record"));
    ui->Button_FuncExpand_StopMotion->setTitle(Localized("Stop Motion"));
    const int selected = gv().nFuncExpandSelected();
    const std::pair<BarButton*, int> panels[] = {{ui->Button_FuncExpand_Snapshot, FuncExpand_Snapshot},
                                                 {ui->Button_FuncExpand_Record, FuncExpand_Record},
                                                 {ui->Button_FuncExpand_StopMotion, FuncExpand_StopMotion}};
    for (const auto& [b, code] : panels) b->setButtonState(code == selected ? 3 : 0);
    ui->View_BSide_Expand->hide();
    // The bar's own buttons, centred in it.
    QWidget* bar = ui->View_BSide;
    const int barW = 320;
    const int x0 = std::max(0, (bar->width() - barW) / 2);
    ui->Label_BSide_BG->setGeometry(x0, 4, barW, 56);
    ui->Button_Snapshot->move(x0 + 12, 10);
    ui->Button_Record->move(x0 + 64, 10);
    ui->Button_StopRecord->move(x0 + 64, 10);
    ui->Button_StopMotion_Capture->move(x0 + 12, 10);
    ui->Button_StopMotion_Export->move(x0 + 64, 10);
    ui->Button_BSideExpand->move(x0 + 116, 10);
    ui->View_RecordingDuration->move(x0 + 170, 10);
    rectBSide_Original = ui->View_BSide->geometry();
    rectBSideExpand_Original = ui->View_BSide_Expand->geometry();
}

void MainViewController::disable_ButtonInViewBSide() {
    for (BarButton* b : {ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord, ui->Button_BSideExpand,
                         ui->Button_FuncExpand_Snapshot, ui->Button_FuncExpand_Record})
        b->setEnabled(false);
}

void MainViewController::enable_ButtonInViewBSide() {
    for (BarButton* b : {ui->Button_Snapshot, ui->Button_Record, ui->Button_StopRecord, ui->Button_BSideExpand,
                         ui->Button_FuncExpand_Snapshot, ui->Button_FuncExpand_Record})
        b->setEnabled(true);
}

void MainViewController::reloadTableView_Output() {
    QTableWidget* table = ui->TableView_Output;
    const auto output = gv().myOutput();
    const auto files = output ? output->arrayOutputPathFile() : std::vector<std::shared_ptr<OutputPathFile>>{};
    table->setRowCount(int(files.size()));
    for (int i = 0; i < int(files.size()); ++i) {
        // File names are shown as plain text.
        auto* item = new QTableWidgetItem(files[size_t(i)]->title);
        table->setItem(i, 0, item);
    }
}

void MainViewController::funcTableView_Output_doubleClick(int row) {
    const auto output = gv().myOutput();
    if (!output || row < 0) return;
    const auto files = output->arrayOutputPathFile();
    if (row >= int(files.size())) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(files[size_t(row)]->fileWithPath));
}

void MainViewController::funcFindFilesIn_SharedPublicStopMotion() {
    auto& g = gv();
    arrayStopMotionThumbList.clear();
    const QString folder = g.stringOfPath_SharedPublicStopMotion();
    QStringList names;
    if (!folder.isEmpty()) {
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            if (info.fileName().endsWith(".jpg")) names << info.fileName();
    }
    names.sort();
    for (const QString& name : names) {
        auto obj = std::make_shared<StopMotionThumbObj>();
        obj->stringOfFile = QString("%1/%2").arg(folder, name);
        obj->strFilename = name;
        arrayStopMotionThumbList.push_back(obj);
    }
    if (!arrayStopMotionThumbList.empty()) {
        arrayStopMotionThumbList.back()->isSelected = true;
        for (const auto& obj : arrayStopMotionThumbList) {
            const QSize size = QImageReader(obj->stringOfFile).size();  // header only
            if (!size.isValid()) continue;
            g.setNExistStopMotionThumbW(size.width());
            g.setNExistStopMotionThumbH(size.height());
        }
    }
    QListWidget* list = ui->CollectionView_StopMotionThumbList;
    list->clear();
    for (const auto& obj : arrayStopMotionThumbList) {
        auto* item = new QListWidgetItem(obj->strFilename, list);
        item->setSelected(obj->isSelected);
    }
    SysLogf("<* FindFiles %ld in StopMotion_Path *>", long(arrayStopMotionThumbList.size()));
}

void MainViewController::update_StopMotion_Counting(const QString& position) {
    ui->Label_StopMotion_Counting->setText(QString("%1 / %2").arg(position).arg(qlonglong(arrayStopMotionThumbList.size())));
    if (arrayStopMotionThumbList.empty()) return;
    const long index = position.toLong() - 1;
    if (index < 0 || index >= long(arrayStopMotionThumbList.size())) return;
    QImage frame(arrayStopMotionThumbList[size_t(index)]->stringOfFile);
    if (!frame.isNull()) {
        QImage skin(frame.size(), QImage::Format_ARGB32_Premultiplied);
        skin.fill(Qt::transparent);
        QPainter p(&skin);
        p.setOpacity(kOnionSkinAlpha);
        p.drawImage(0, 0, frame);
        p.end();
        ui->ImageView_StopMotionTransparentLayer->setPixmap(QPixmap::fromImage(skin));
    }
    func_1by1DisplayTransparentLayer();
}

void MainViewController::func_1by1DisplayTransparentLayer() {
    QLabel* layer = ui->ImageView_StopMotionTransparentLayer;
    const bool fit = gv().nPreviewStatus_LiveView() == PreviewScale_Fit;
    const QPixmap pm = layer->pixmap();
    const QSize size = fit || pm.isNull() ? QSize(nCurrent_ClipViewW_LiveView, nCurrent_ClipViewH_LiveView) : pm.size();
    layer->setScaledContents(fit);
    layer->resize(size);
    QScrollArea* scroll = ui->ScrollView_StopMotionTransparentLayer;
    if (scroll->widget() != layer) scroll->setWidget(layer);
    const QScrollArea* preview = ui->ScrollView_RenderPreview_LiveView;
    scroll->setAlignment(preview->alignment());
    scroll->horizontalScrollBar()->setValue(preview->horizontalScrollBar()->value());
    scroll->verticalScrollBar()->setValue(preview->verticalScrollBar()->value());
}

// ---- recorder hand-over ---------------------------------------------------------

void MainViewController::setRecordingSink(RecordingSink sink) {
    std::lock_guard l(lock_);
    recordingSink_ = std::move(sink);
}

void MainViewController::setRecordingFinisher(std::function<void()> finisher) {
    std::lock_guard l(lock_);
    recordingFinisher_ = std::move(finisher);
}

void MainViewController::appendVideoSampleBuffer(const SampleBufferPtr& sampleBuffer) {
    appendSampleBufferOfMediaType(sampleBuffer, MediaType::Video);
}

void MainViewController::appendAudioSampleBuffer(const SampleBufferPtr& sampleBuffer) {
    appendSampleBufferOfMediaType(sampleBuffer, MediaType::Audio);
}

void MainViewController::appendSampleBufferOfMediaType(const SampleBufferPtr& sampleBuffer, MediaType mediaType) {
    std::lock_guard l(lock_);
    if (writeState.load() < WriteState_Recording || !m_WritingQueue) {
        SysLog("<* Recording not ready yer! *>");
        return;
    }
    m_WritingQueue->async([this, sampleBuffer, mediaType] {
        std::lock_guard l(lock_);
        if (writeState.load() == WriteState_Finishing) return;
        if (recordingSink_) recordingSink_(sampleBuffer, mediaType);
    });
}

bool MainViewController::prepareRecordingFrameBuffer() {
    std::lock_guard l(lock_);
    auto& g = gv();
    const auto format = g.mySelectedVideoFormat_LiveView();
    if (!format) return false;
    const cv::Size size = RenderChain::recordingOutputSize(format->width, format->height, isSupportSWRotate_LiveView,
                                                           g.indexOfSelectedRotate_LiveView());
    if (size.width <= 0 || size.height <= 0) return false;
    m_writeVideoOutBuffer.create(size, CV_8UC4);
    return true;
}

void MainViewController::releaseRecordingFrameBuffer() {
    std::lock_guard l(lock_);
    m_writeVideoOutBuf.reset();
    m_writeVideoOutBuffer.release();
}

cv::Mat MainViewController::recordingFrameBuffer() const {
    std::lock_guard l(const_cast<std::recursive_mutex&>(lock_));
    return m_writeVideoOutBuffer;
}

void MainViewController::finishRecording() {
    if (writeState.load() < WriteState_Recording) return;
    writeState = WriteState_Finishing;
    std::function<void()> finisher;
    {
        std::lock_guard l(lock_);
        finisher = recordingFinisher_;
    }
    auto done = [this, finisher] {
        if (finisher) finisher();
        releaseRecordingFrameBuffer();
        writeState = WriteState_Idle;
    };
    if (m_WritingQueue)
        m_WritingQueue->async(done);
    else
        done();
}
