// The output services of the live view that its set-up and frame road call:
// the right panel and bottom bar, the output-file list, the stop-motion frame
// list and counter, and the recorder's sample hand-over.

#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QImageReader>
#include <QPainter>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>


#include "app/FindMyOutput.h"
#include "app/OutputFilePanel.h"
#include "app/GlobalVar.h"
#include "devices/MyVideoFormat2.h"
#include "liveview/MainViewController.h"
#include "platform/Dispatch.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

namespace {
constexpr int kBSideCornerRadius = 15;

// Calls back when the watched widget changes size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), onResize_(std::move(onResize)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) onResize_();
        return false;
    }

private:
    std::function<void()> onResize_;
};
// Onion-skin opacity of the stop-motion frame under the live picture.
constexpr double kOnionSkinAlpha = 0.3;
}  // namespace

void MainViewController::initializeUI_View_RSide() {
    OutputFilePanel* panel = ui->OutputPanel_RSide;
    // The panel lies over the right edge of the picture, so its slide never
    // resizes the preview.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        const int at = grid->indexOf(ui->View_Preview);
        if (at >= 0) {
            grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
            grid->removeWidget(ui->View_Preview);
            grid->addWidget(ui->View_Preview, row, column, rowSpan, 2);
        }
        grid->removeWidget(panel);
        grid->addWidget(panel, 1, 2, 1, 1, Qt::AlignRight);
    }
    panel->raise();
    if (!rsidePanelConnected_) {
        rsidePanelConnected_ = true;
        connect(panel, &OutputFilePanel::panelShownChanged, this, [this] { layoutPreviewArea(); });
        // The grid can resize the preview without the window changing size
        // (its first layout pass): that is a resize of the picture all the same.
        // A window resize has its own path.
        ui->View_Preview->installEventFilter(new ResizeWatcher(this, [this, last = std::make_shared<QSize>(size())] {
            const bool sameWindow = size() == *last;
            *last = size();
            if (loaded_ && sameWindow) mainViewWindowDidEndLiveResize();
        }));
    }
    panel->initialize();
}

OutputFilePanel* MainViewController::outputPanel() const { return ui->OutputPanel_RSide; }

void MainViewController::display_View_RSide() { ui->OutputPanel_RSide->display_View_RSide(); }

void MainViewController::hidden_View_RSide() { ui->OutputPanel_RSide->hidden_View_RSide(); }

void MainViewController::update_TableView_Output() {
    // Writers on other threads hand the refresh over and wait for it.
    runOnMainThread([this] { ui->OutputPanel_RSide->update_TableView_Output(); }, true);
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

void MainViewController::reloadTableView_Output() { ui->OutputPanel_RSide->reloadData(); }

void MainViewController::funcTableView_Output_doubleClick() { ui->OutputPanel_RSide->funcTableView_Output_doubleClick(); }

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
    // The picture shown now, until the first frame rendered while recording replaces it.
    if (mainRoad_) {
        ciImageV_Stream_RotateMove_CombinePIP = mainRoad_->fullSizePicture();
        ciImage_WifiOutput4Recording = ciImageV_Stream_RotateMove_CombinePIP;
    }
    return true;
}

void MainViewController::releaseRecordingFrameBuffer() {
    std::lock_guard l(lock_);
    m_writeVideoOutBuf.reset();
    m_writeVideoOutBuffer.release();
    ciImageV_Stream_RotateMove_CombinePIP.release();
    ciImage_WifiOutput4Recording.release();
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
