// The output services of the live view that its set-up and frame road call:
// the right panel with the output-file list, and the recorder's sample
// hand-over. The bottom bar and stop motion have files of their own.

#include <QEvent>
#include <QGridLayout>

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
        // Room the left tool bar gives up (record and stop-motion panels) goes to the picture.
        grid->setColumnStretch(column, 1);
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

void MainViewController::reloadTableView_Output() { ui->OutputPanel_RSide->reloadData(); }

void MainViewController::funcTableView_Output_doubleClick() { ui->OutputPanel_RSide->funcTableView_Output_doubleClick(); }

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
