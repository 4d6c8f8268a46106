// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/PortalScreenCast.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <opencv2/imgproc.hpp>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include "platform/Dispatch.h"
#include "platform/SysLog.h"
#include "platform/UserDefaults.h"

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// Source types and cursor modes of the ScreenCast interface.
constexpr uint kSourceMonitor = 1, kSourceWindow = 2;
// These are bits: they are tested against the mask in AvailableCursorModes, and one of them is
// then sent alone as cursor_mode.
constexpr uint kCursorHidden = 1, kCursorEmbedded = 2;
// Kept until the user revokes it.
constexpr uint kPersistUntilRevoked = 2;
// A user may take a while over the screenshot dialog.
constexpr int kScreenshotWaitMs = 120000;

// The token becomes the last part of a D-Bus object path, which admits only letters, digits and
// underscores. The random number keeps requests that run at the same time apart.
QString newToken() { return QStringLiteral("overhead%1").arg(QRandomGenerator::global()->generate()); }

// Where the portal puts a request's Response for this connection's token.
QString requestPath(const QString& token) {
    // The connection's unique name loses its colon and its dots: ":1.42" becomes "1_42", and with
    // the token "overhead7" the path ends in "/request/1_42/overhead7".
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Blocks for up to five seconds. An error reads as version 0, which portalAvailable() takes for a
// missing interface and selectSources() for one without the newer options.
uint portalVersion(const QString& interface) {
    QDBusMessage m = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    m << interface << QStringLiteral("version");
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return 0;
    return r.arguments().first().value<QDBusVariant>().variant().toUInt();
}

// An error gives 0, a mask with no bit set, so selectSources() then falls back to a whole monitor
// and a hidden cursor.
uint portalProperty(const QString& interface, const QString& name) {
    QDBusMessage m = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    m << interface << name;
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return 0;
    return r.arguments().first().value<QDBusVariant>().variant().toUInt();
}

// One portal request: the call, then its Response signal on the request's object.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(uint response, const QVariantMap& results)>;
    // The request deletes itself once it has finished. If its parent goes first, it is deleted
    // with it and the callback is not called, so a callback may use the parent freely.
    PortalRequest(const QString& interface, const QString& method, QList<QVariant> args, QVariantMap options,
                  Done done, QObject* parent)
        : QObject(parent), done_(std::move(done)) {
        const QString token = newToken();
        options.insert(QStringLiteral("handle_token"), token);
        path_ = requestPath(token);
        // Listen before calling: the answer may come before the call's reply.
        subscribe(path_);
        QDBusMessage m = QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
        // The portal methods called here all take their options map as the last argument.
        args.append(options);
        m.setArguments(args);
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m), this);
        // The reply to the call carries only the request's handle; the outcome comes later with
        // the Response signal. An error here means no Response will follow, so the request ends
        // now with code 2.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (reply.isError()) {
                SysLog(QStringLiteral("< desktop portal: %1 >").arg(reply.error().message()));
                finish(2, {});
                return;
            }
            // Older portals chose the request's path themselves.
            const QString handle = reply.value().path();
            if (handle != path_) {
                unsubscribe(path_);
                path_ = handle;
                subscribe(path_);
            }
        });
    }
    ~PortalRequest() override { unsubscribe(path_); }

public slots:
    // The slot is looked up at run time by the text in subscribe() and unsubscribe(), so a change
    // to its name or parameters must be made there as well.
    void onResponse(uint response, const QVariantMap& results) { finish(response, results); }

private:
    void subscribe(const QString& path) {
        QDBusConnection::sessionBus().connect(kPortalService, path, kRequest, QStringLiteral("Response"), this,
                                              SLOT(onResponse(uint, QVariantMap)));
    }
    void unsubscribe(const QString& path) {
        QDBusConnection::sessionBus().disconnect(kPortalService, path, kRequest, QStringLiteral("Response"), this,
                                                 SLOT(onResponse(uint, QVariantMap)));
    }
    void finish(uint response, const QVariantMap& results) {
        // The callback runs once at most: whichever of the error reply and the Response comes
        // second finds done_ empty.
        if (!done_) return;
        auto done = std::move(done_);
        done_ = nullptr;
        // Deletion waits for the event loop because this runs inside the object's own slot or its
        // watcher's handler.
        deleteLater();
        done(response, results);
    }
    Done done_;
    QString path_;
};

// The first stream's node and source type, from Start's "streams" (a(ua{sv})).
bool firstStream(const QVariant& streams, uint* node, uint* sourceType) {
    // Also refuses a result map without a "streams" entry, whose value is an invalid QVariant.
    if (!streams.canConvert<QDBusArgument>()) return false;
    const QDBusArgument arg = streams.value<QDBusArgument>();
    arg.beginArray();
    bool found = false;
    // A D-Bus argument can only be read in order, so the later entries are read and dropped. When
    // the first has no source_type, *sourceType keeps what the caller put there.
    while (!arg.atEnd()) {
        uint id = 0;
        QVariantMap props;
        arg.beginStructure();
        arg >> id >> props;
        arg.endStructure();
        if (!found) {
            *node = id;
            if (props.contains(QStringLiteral("source_type"))) *sourceType = props.value(QStringLiteral("source_type")).toUInt();
            found = true;
        }
    }
    arg.endArray();
    return found;
}

}  // namespace

// ---- the PipeWire stream ------------------------------------------------------------

// Consumes the portal's stream on PipeWire's own thread; keeps the newest frame as BGRA.
class PipeWireFrames {
public:
    // The library must be initialised before any other PipeWire call; repeated calls are allowed.
    PipeWireFrames() { pw_init(nullptr, nullptr); }
    ~PipeWireFrames() { close(); }

    // Takes over fd whatever the result: it is closed here until pw_context_connect_fd() gets it,
    // and by PipeWire from then on. After a failure the parts already made stay in the members for
    // close() to take down.
    bool open(int fd, uint32_t node) {
        loop_ = pw_thread_loop_new("ScreenCastStream", nullptr);
        if (!loop_) {
            ::close(fd);
            return false;
        }
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        if (!context_ || pw_thread_loop_start(loop_) < 0) {
            ::close(fd);
            return false;
        }
        // The loop's thread is running from here on, so the objects on it may be touched only
        // under its lock. No callback runs before the unlock, when the stream is fully set up.
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect_fd(context_, fd, nullptr, 0);
        if (!core_) {
            pw_thread_loop_unlock(loop_);
            SysLog("< screen cast: PipeWire would not connect >");
            return false;
        }
        stream_ = pw_stream_new(core_, "Overhead screen",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        // PipeWire keeps the pointer to this table, so it must outlive every stream. It can be
        // shared because each listener passes its own object as data.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.param_changed = &PipeWireFrames::onParamChanged;
            e.process = &PipeWireFrames::onProcess;
            return e;
        }();
        pw_stream_add_listener(stream_, &listener_, &events, this);
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        // The size and rate ranges are given as preferred value, minimum and maximum. A minimum
        // rate of 0/1 also admits streams that send a frame only when something changes.
        spa_rectangle defSize = SPA_RECTANGLE(1920, 1080), minSize = SPA_RECTANGLE(1, 1), maxSize = SPA_RECTANGLE(16384, 16384);
        spa_fraction defRate = SPA_FRACTION(30, 1), minRate = SPA_FRACTION(0, 1), maxRate = SPA_FRACTION(1000, 1);
        // The first entry of the format choice is the preferred one and is listed again among the
        // alternatives, so the count is 5 for four formats. All four take four bytes a pixel,
        // which read() relies on.
        const spa_pod* params[1];
        // Frames in memory we can read: no DMA-BUF modifiers are offered.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defRate, &minRate, &maxRate)));
        // MAP_BUFFERS makes PipeWire map the shared memory into this process; without it the data
        // pointers that read() checks would be null for file-backed buffers.
        const int rc = pw_stream_connect(stream_, PW_DIRECTION_INPUT, node,
                                         pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
        pw_thread_loop_unlock(loop_);
        if (rc < 0) SysLogf("< screen cast: the stream would not connect (%d) >", rc);
        return rc >= 0;
    }

    // Takes down whatever open() managed to make. Each pointer is tested and then nulled, so this
    // works after a half-finished open() and when called twice.
    void close() {
        // The stream is closed while its loop still runs: the other side then
        // hears it go, rather than running out of buffers for a reader that stopped.
        if (loop_) pw_thread_loop_lock(loop_);
        if (stream_) {
            // The hook goes first, so disconnecting the stream no longer calls back into this
            // object.
            spa_hook_remove(&listener_);
            pw_stream_disconnect(stream_);
            pw_stream_destroy(stream_);
            stream_ = nullptr;
        }
        if (core_) {
            pw_core_disconnect(core_);
            core_ = nullptr;
        }
        if (loop_) {
            // Stopping waits for the loop's thread to end, and that thread may need the lock to
            // get there, so the lock is given back first.
            pw_thread_loop_unlock(loop_);
            pw_thread_loop_stop(loop_);
        }
        if (context_) {
            // The context uses the loop, so it goes after the thread has stopped and before the
            // loop itself is destroyed.
            pw_context_destroy(context_);
            context_ = nullptr;
        }
        if (loop_) {
            pw_thread_loop_destroy(loop_);
            loop_ = nullptr;
        }
        std::lock_guard l(mutex_);
        newest_.release();
    }

    // The returned Mat shares its pixels with newest_. read() puts a new Mat in place for each
    // frame instead of writing into the old one, so a caller's picture stays as it is; callers
    // must not draw into it.
    cv::Mat newest() const {
        std::lock_guard l(mutex_);
        return newest_;
    }
    int64_t frames() const { return frames_.load(); }

private:
    static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
        auto* self = static_cast<PipeWireFrames*>(data);
        // A null parameter means that the format was taken away; the last known one is kept.
        if (!param || id != SPA_PARAM_Format) return;
        uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
            mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        // Format and size need no lock: the stream is connected without the real-time flag, so
        // onProcess() runs on the same loop thread as this.
        self->format_ = info.format;
        self->size_ = cv::Size(int(info.size.width), int(info.size.height));
        SysLogf("< screen cast: %dx%d frames, format %u >", self->size_.width, self->size_.height, unsigned(info.format));
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[2];
        // The data type is a mask of allowed kinds of memory. DMA-BUF is left out because read()
        // needs plain memory that the processor can address.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        // Asks the sender to attach the crop region; where it does not, read() takes the whole
        // frame.
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
        pw_stream_update_params(self->stream_, params, 2);
    }

    static void onProcess(void* data) {
        auto* self = static_cast<PipeWireFrames*>(data);
        // Only the newest buffer is read; older ones go back at once.
        pw_buffer* taken = nullptr;
        // With three buffers waiting, the first two are queued back as their successors arrive and
        // the third is read. Each dequeued buffer must be queued again, or the sender runs out of
        // them.
        while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream_)) {
            if (taken) pw_stream_queue_buffer(self->stream_, taken);
            taken = next;
        }
        if (!taken) return;
        self->read(taken->buffer);
        // The buffer can go back now because read() has copied the pixels out of it.
        pw_stream_queue_buffer(self->stream_, taken);
    }

    void read(spa_buffer* buffer) {
        // The size is empty until a format has been agreed.
        if (!buffer || buffer->n_datas < 1 || size_.empty()) return;
        const spa_data& d = buffer->datas[0];
        // Buffers with no picture carry only a cursor move or mark a damaged frame.
        if (!d.data || !d.chunk || d.chunk->size == 0 || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return;
        // A sender may leave the stride out; rows are then taken as packed, 7680 bytes for a width
        // of 1920.
        const int stride = d.chunk->stride > 0 ? d.chunk->stride : size_.width * 4;
        // The offset is taken modulo the buffer's size, as SPA defines it. A size of 0 gives
        // offset 0 and is turned away by the next check.
        const uint32_t offset = d.maxsize ? d.chunk->offset % d.maxsize : 0;
        // The whole frame must lie inside the buffer: 1920x1080 at a stride of 7680 needs 8294400
        // bytes after the offset. The 64-bit sum cannot wrap around for large values.
        if (uint64_t(offset) + uint64_t(stride) * uint64_t(size_.height) > d.maxsize) return;
        // The buffer can be larger than the picture, for instance while a window is being resized.
        // Intersecting the crop region with the full size keeps the cut inside the view below.
        cv::Rect area(0, 0, size_.width, size_.height);
        if (auto* crop = static_cast<spa_meta_region*>(spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
            crop && spa_meta_region_is_valid(crop))
            area &= cv::Rect(crop->region.position.x, crop->region.position.y, int(crop->region.size.width),
                             int(crop->region.size.height));
        if (area.empty()) return;
        // This only wraps the sender's memory; both branches below make a copy that outlives the
        // buffer.
        const cv::Mat view(size_.height, size_.width, CV_8UC4, static_cast<uint8_t*>(d.data) + offset, size_t(stride));
        cv::Mat frame;
        if (format_ == SPA_VIDEO_FORMAT_RGBx || format_ == SPA_VIDEO_FORMAT_RGBA)
            cv::cvtColor(view(area), frame, cv::COLOR_RGBA2BGRA);
        else
            frame = view(area).clone();
        // The x of BGRx is no alpha: the picture is opaque.
        if (format_ == SPA_VIDEO_FORMAT_BGRx || format_ == SPA_VIDEO_FORMAT_RGBx) {
            // Channel 0 of the all-255 plane is written over channel 3 of the frame, the alpha.
            const int fromTo[] = {0, 3};
            const cv::Mat opaque(frame.size(), CV_8UC1, cv::Scalar(255));
            cv::mixChannels(&opaque, 1, &frame, 1, fromTo, 1);
        }
        // The lock is held only for the exchange, not for the copying, so readers hardly wait.
        std::lock_guard l(mutex_);
        newest_ = std::move(frame);
        ++frames_;
    }

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    uint32_t format_ = SPA_VIDEO_FORMAT_UNKNOWN;
    cv::Size size_;
    mutable std::mutex mutex_;
    cv::Mat newest_;
    std::atomic<int64_t> frames_{0};
};

// ---- the portal session -------------------------------------------------------------------

// The ScreenCast session, open only while a user holds its frames. Lives and
// is driven on the main thread; the frames are read from any.
class PortalScreenCast : public QObject {
public:
    // begin() leads from Idle to Asking and openStream() from there to Running; closeSession()
    // leads back to Idle.
    enum class State { Idle, Asking, Running };

    State state() const { return state_.load(); }
    bool castsWindow() const { return castsWindow_.load(); }

    cv::Mat newest() const {
        // The lock keeps the stream object alive during the call, since closeSession() takes it
        // out of frames_ under the same lock.
        std::lock_guard l(framesMutex_);
        return frames_ ? frames_->newest() : cv::Mat();
    }
    // Counts the frames of the current stream: 0 without one, and from 0 again after a new start.
    int64_t frameCount() const {
        std::lock_guard l(framesMutex_);
        return frames_ ? frames_->frames() : 0;
    }

    // On the main thread: `answer` hears whether the stream runs for this hold.
    void hold(std::function<void(ScreenAccess)> answer) {
        // A running stream is shared at once. While the dialog is open, further callers only join
        // the queue, so the user is asked once; their holds are counted in answerAll().
        switch (state_.load()) {
        case State::Running:
            ++holds_;
            return answer(ScreenAccess::Granted);
        case State::Asking: answers_.push_back(std::move(answer)); return;
        case State::Idle: answers_.push_back(std::move(answer)); return begin();
        }
    }

    void release() {
        // With two holds the first release leaves one and the stream runs on; the second closes
        // the session. The count does not go below 0.
        if (holds_ > 0) --holds_;
        // The desktop's "sharing the screen" sign goes with the last user.
        if (holds_ == 0 && state_ == State::Running) closeSession();
    }

    PortalScreenCast() {
        // closeSession() can tell the portal only while the application object exists, and the
        // destructor may run later than that.
        if (qApp) QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { closeSession(); });
    }
    ~PortalScreenCast() override { closeSession(); }

private:
    // Opening takes four steps, each begun by the success of the one before: CreateSession,
    // SelectSources, Start and OpenPipeWireRemote. A failure in any of them ends in fail(), which
    // answers everyone waiting.
    void begin() {
        state_ = State::Asking;
        const QString sessionToken = newToken();
        new PortalRequest(kScreenCast, QStringLiteral("CreateSession"), {},
                          {{QStringLiteral("session_handle_token"), sessionToken}},
                          [this](uint response, const QVariantMap& results) {
                              if (response != 0) return fail(response, "CreateSession");
                              session_ = results.value(QStringLiteral("session_handle")).toString();
                              // Code 2 marks the program's own failures as well, because fail()
                              // reads 1 as the user's refusal.
                              if (session_.isEmpty()) return fail(2, "CreateSession");
                              selectSources();
                          },
                          this);
    }

    void selectSources() {
        // The program's own window where the portal can cast one: a client of a
        // Wayland desktop never knows where its window lies on the screen.
        const uint types = portalProperty(kScreenCast, QStringLiteral("AvailableSourceTypes"));
        // A mask of 3 offers both kinds and gives the window; a mask of 1, or 0 after a failed
        // query, gives the monitor.
        QVariantMap options{{QStringLiteral("types"), (types & kSourceWindow) ? kSourceWindow : kSourceMonitor},
                            {QStringLiteral("multiple"), false}};
        // Older portals lack some options, so cursor_mode is sent from version 2 on and the two
        // options for a lasting permission from version 4 on.
        const uint version = portalVersion(kScreenCast);
        if (version >= 2) {
            const uint cursors = portalProperty(kScreenCast, QStringLiteral("AvailableCursorModes"));
            options.insert(QStringLiteral("cursor_mode"), (cursors & kCursorEmbedded) ? kCursorEmbedded : kCursorHidden);
        }
        if (version >= 4) {
            options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
            // The token stored by the last successful Start lets the portal bring back the user's
            // earlier choice without asking again.
            const QString token = UserDefaults::standard().stringForKey(QLatin1String(kScreenCastRestoreTokenKey));
            if (!token.isEmpty()) options.insert(QStringLiteral("restore_token"), token);
        }
        new PortalRequest(kScreenCast, QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(session_))},
                          options,
                          [this](uint response, const QVariantMap&) {
                              if (response != 0) return fail(response, "SelectSources");
                              start();
                          },
                          this);
    }

    // This is the step at which the desktop may show its dialog. The answer can take as long as
    // the user does, and the main thread stays free meanwhile.
    void start() {
        new PortalRequest(kScreenCast, QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(session_)), QString()},
                          {},
                          [this](uint response, const QVariantMap& results) {
                              if (response != 0) return fail(response, "Start");
                              // A restore token is good for one use, so the new one from each
                              // Start replaces the stored one and is written out right away.
                              const QString token = results.value(QStringLiteral("restore_token")).toString();
                              if (!token.isEmpty()) {
                                  UserDefaults::standard().setString(QLatin1String(kScreenCastRestoreTokenKey), token);
                                  UserDefaults::standard().synchronize();
                              }
                              // Monitor is the assumption when the portal does not name the
                              // stream's source type.
                              uint node = 0, sourceType = kSourceMonitor;
                              if (!firstStream(results.value(QStringLiteral("streams")), &node, &sourceType))
                                  return fail(2, "Start (no stream)");
                              // Set before openStream() publishes the frames, so that grab() does
                              // not treat a new stream's pictures as the previous kind.
                              castsWindow_ = sourceType == kSourceWindow;
                              openStream(node);
                          },
                          this);
    }

    // Unlike the earlier steps this is a direct call without a Response signal. It blocks the main
    // thread for up to ten seconds.
    void openStream(uint node) {
        QDBusMessage m = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenCast,
                                                        QStringLiteral("OpenPipeWireRemote"));
        m << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap();
        const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return fail(2, "OpenPipeWireRemote");
        const QDBusUnixFileDescriptor fd = r.arguments().first().value<QDBusUnixFileDescriptor>();
        // The Qt wrapper closes its descriptor when it goes, so PipeWire gets a duplicate. The 3
        // keeps the duplicate off the numbers of the standard streams.
        const int own = fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
        if (own < 0) return fail(2, "OpenPipeWireRemote");
        auto frames = std::make_unique<PipeWireFrames>();
        // The descriptor belongs to the frames object from this call on, so there is nothing to
        // close here when it fails.
        if (!frames->open(own, node)) return fail(2, "PipeWire");
        {
            // The stream is opened before the lock is taken, so readers on other threads do not
            // wait for the connection.
            std::lock_guard l(framesMutex_);
            frames_ = std::move(frames);
        }
        SysLogf("< screen cast: stream node %u of a %s >", node, castsWindow_ ? "window" : "display");
        // The state changes before the answers go out, so a callback that holds or releases again
        // already meets a running stream.
        state_ = State::Running;
        answerAll(ScreenAccess::Granted);
    }

    // The step is more than log text: exactly "Start" also removes the stored restore token, while
    // "Start (no stream)" keeps it.
    void fail(uint response, const char* step) {
        // 1: the user closed or cancelled the dialog; 2: anything else.
        SysLogf("< screen cast: %s answered %u >", step, response);
        // A restore token the portal did not take would only fail again.
        if (std::string_view(step) == "Start")
            UserDefaults::standard().removeObject(QLatin1String(kScreenCastRestoreTokenKey));
        // Closing comes first and sets the state to Idle, so a callback that calls hold() again
        // begins a new session.
        closeSession();
        answerAll(response == 1 ? ScreenAccess::Declined : ScreenAccess::Unavailable);
    }

    // Can be called in any state and repeatedly: without a stream or session only the count and
    // the state are reset.
    void closeSession() {
        // The stream is taken out under the lock but destroyed outside it. Destroying it waits for
        // PipeWire's thread, and readers should meanwhile get an empty picture instead of waiting
        // too.
        std::unique_ptr<PipeWireFrames> frames;
        {
            std::lock_guard l(framesMutex_);
            frames = std::move(frames_);
        }
        // The stream ends before the session that feeds it.
        frames.reset();
        if (!session_.isEmpty() && QCoreApplication::instance()) {
            QDBusMessage m = QDBusMessage::createMethodCall(kPortalService, session_, kSession, QStringLiteral("Close"));
            // No reply is awaited, so closing does not hold up the main thread, not even while the
            // program quits.
            QDBusConnection::sessionBus().call(m, QDBus::NoBlock);
            session_.clear();
            SysLog("< screen cast: session closed >");
        }
        holds_ = 0;
        state_ = State::Idle;
    }

    void answerAll(ScreenAccess access) {
        // The list is moved out first because a callback may call hold(), which can append to
        // answers_ during the loop.
        auto answers = std::move(answers_);
        answers_.clear();
        // All waiting holds are counted before the first callback runs. With three waiting the
        // count is 3, so a callback that releases at once leaves 2 and does not close the stream
        // for the others.
        if (access == ScreenAccess::Granted) holds_ += int(answers.size());
        for (auto& a : answers) a(access);
        // Every user went while the dialog was open.
        if (access == ScreenAccess::Granted && holds_ == 0) closeSession();
    }

    // Written on the main thread but read from others by streaming(), hence atomic.
    std::atomic<State> state_{State::Idle};
    std::atomic<bool> castsWindow_{false};
    QString session_;
    std::vector<std::function<void(ScreenAccess)>> answers_;
    // Used on the main thread only, so it has no lock.
    int holds_ = 0;
    mutable std::mutex framesMutex_;
    std::unique_ptr<PipeWireFrames> frames_;
};

// ---- the source ----------------------------------------------------------------------------

namespace {

// Runs on the main thread, at once when already there.
void onMain(std::function<void()> fn) {
    if (isMainThread())
        fn();
    else
        runOnMainThread(fn, false);
}

}  // namespace

PortalScreenSource::PortalScreenSource() : cast_(std::make_shared<PortalScreenCast>()) {
    // The session's signals and timers live on the main thread.
    if (qApp && !isMainThread()) cast_->moveToThread(qApp->thread());
    // Fills the list that grab() reads, so a capture thread finds the screens even before anyone
    // has asked for them.
    if (isMainThread()) screens();
}

PortalScreenSource::~PortalScreenSource() {
    // The session's objects go on the thread they live on.
    auto cast = std::move(cast_);
    if (!isMainThread() && qApp) runOnMainThread([cast]() mutable { cast.reset(); }, false);
}

// Screens are numbered from 1 in Qt's order, which leaves 0 free to mean none in still(). The list
// for grab() is renewed only by calls on the main thread.
std::vector<ScreenInfo> PortalScreenSource::screens() const {
    std::vector<ScreenInfo> out;
    const auto list = QGuiApplication::screens();
    for (int i = 0; i < list.size(); ++i)
        out.push_back({uint32_t(i + 1), list[i]->geometry(), list[i]->devicePixelRatio()});
    if (isMainThread()) {
        std::lock_guard l(screensMutex_);
        screens_ = out;
    }
    return out;
}

// Gives the stream's newest picture at the pixel size of the named screen. Without a stream the
// result is empty, and for a window the number is ignored.
cv::Mat PortalScreenSource::grab(uint32_t number) {
    cv::Mat frame = cast_->newest();
    // A window's picture has the window's own size.
    if (frame.empty() || cast_->castsWindow()) return frame;
    // The toolkit's screens are the main thread's: the frames run on the capture's thread.
    std::vector<ScreenInfo> known;
    {
        std::lock_guard l(screensMutex_);
        known = screens_;
    }
    // Without a screen list there is nothing to fit the picture to, so it goes out as it came.
    if (known.empty()) return frame;
    for (const ScreenInfo& s : known) {
        if (s.number != number) continue;
        const cv::Size size = s.pixelSize();
        // If the screen measures 2880x1620 pixels and the stream sends 1920x1080, the frame is
        // resized; equal sizes skip the work and return the shared picture.
        if (size.empty() || frame.size() == size) return frame;
        cv::Mat fitted;
        cv::resize(frame, fitted, size, 0, 0, cv::INTER_AREA);
        return fitted;
    }
    // The list is known but has no such screen, so no picture is passed off as that screen's.
    return {};
}

// Takes one picture through the Screenshot portal, without the stream. It works only on the main
// thread, as it reads Qt's screens and runs an event loop until the answer comes.
cv::Mat PortalScreenSource::still(uint32_t number) {
    if (!isMainThread()) return {};
    ScreenInfo screen;
    QRect desktop;
    for (const ScreenInfo& s : screens()) {
        // The union of all screens is the area that the portal's picture is taken to cover.
        desktop |= s.geometry;
        if (s.number == number) screen = s;
    }
    if (screen.number == 0) return {};
    QEventLoop wait;
    QString uri;
    // Starts as a failure, so running out of time is handled like a refused request.
    uint answer = 2;
    // The request belongs to the application and may answer after this method has returned. The
    // callback holds references to local variables, so it first checks through this pointer that
    // the loop still exists.
    QPointer<QEventLoop> waiting(&wait);
    new PortalRequest(kScreenshot, QStringLiteral("Screenshot"), {QString()},
                      {{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), true}},
                      [&, waiting](uint response, const QVariantMap& results) {
                          if (!waiting) return;
                          answer = response;
                          uri = results.value(QStringLiteral("uri")).toString();
                          waiting->quit();
                      },
                      qApp);
    QTimer::singleShot(kScreenshotWaitMs, &wait, &QEventLoop::quit);
    // User input is held back during the wait, so a click cannot start other work, or a second
    // screenshot, inside this call. D-Bus messages and the timer still come through.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (answer != 0 || uri.isEmpty()) {
        SysLogf("< screenshot: the portal answered %u >", answer);
        return {};
    }
    QImage image(QUrl(uri).toLocalFile());
    if (image.isNull()) {
        SysLog(QStringLiteral("< screenshot: no picture at %1 >").arg(uri));
        return {};
    }
    // In this format each pixel is 0xffRRGGBB, in little-endian memory B, G, R and an opaque
    // alpha, which matches the four-channel view below.
    image = image.convertToFormat(QImage::Format_RGB32);
    // The picture spans the whole desktop; the display is its part of it.
    const double scale = desktop.width() > 0 ? double(image.width()) / desktop.width() : 1.0;
    // The desktop may begin at negative coordinates, so the screen is first moved relative to its
    // corner. Take two screens of 1920 side by side and a picture 5760 wide: the scale is 1.5, and
    // the second screen runs from 2880 for 2880 pixels. The intersection catches what rounding
    // pushes over the edge.
    const QRect g = screen.geometry.translated(-desktop.topLeft());
    const QRect part = QRect(int(std::lround(g.x() * scale)), int(std::lround(g.y() * scale)),
                             int(std::lround(g.width() * scale)), int(std::lround(g.height() * scale))) &
                       image.rect();
    if (part.isEmpty()) return {};
    // The view borrows the image's memory, which goes when this method returns; that is why even a
    // part of the right size is cloned.
    const cv::Mat view(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                       size_t(image.bytesPerLine()));
    cv::Mat out;
    const cv::Size size = screen.pixelSize();
    if (part.size() == QSize(size.width, size.height) || size.empty())
        out = view(cv::Rect(part.x(), part.y(), part.width(), part.height())).clone();
    else
        cv::resize(view(cv::Rect(part.x(), part.y(), part.width(), part.height())), out, size, 0, 0, cv::INTER_AREA);
    return out;
}

bool PortalScreenSource::canCapture() const { return portalAvailable(); }

// Answers before it returns, and says only whether the portal is there, not whether the user
// agrees.
void PortalScreenSource::requestAccess(std::function<void(bool)> answer) {
    // The portal asks when frames are first held: asking now would share the screen at once.
    answer(portalAvailable());
}

void PortalScreenSource::holdFrames(std::function<void(ScreenAccess)> answer) {
    // The closure holds its own reference to the session, so it can still run after this source is
    // gone.
    auto cast = cast_;
    onMain([cast, answer = std::move(answer)]() mutable {
        if (!portalAvailable()) return answer(ScreenAccess::Unavailable);
        cast->hold(std::move(answer));
    });
}

// Each call gives back one granted hold; the stream ends with the last.
void PortalScreenSource::releaseFrames() {
    auto cast = cast_;
    onMain([cast] { cast->release(); });
}

// Tells the caller how to place the picture: as a window by itself, as a display whose coordinates
// match the program's, or as a display on which the program cannot locate its windows.
ScreenFrames PortalScreenSource::framesShow() const {
    if (cast_->castsWindow()) return ScreenFrames::Window;
    // Under Xwayland the X server's coordinates are the compositor's.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return ScreenFrames::Display;
    return ScreenFrames::UnplacedDisplay;
}

bool PortalScreenSource::streaming() const { return cast_->state() == PortalScreenCast::State::Running; }

int64_t PortalScreenSource::streamFrames() const { return cast_->frameCount(); }

// Only success is remembered. While the portal is missing, each call asks the bus again, so one
// that is installed or started later is still found.
bool PortalScreenSource::portalAvailable() {
    // Once found, the portal stays: the permission is asked on every load of the whiteboard.
    static std::atomic<bool> found{false};
    if (found) return true;
    auto* bus = QDBusConnection::sessionBus().interface();
    // There is no interface object without a connection to the session bus.
    if (!bus) return false;
    const auto registered = bus->isServiceRegistered(kPortalService);
    bool there = registered.isValid() && registered.value();
    if (!there) {
        // The portal starts on its first call where the bus can activate it.
        const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
        there = activatable.isValid() && activatable.value().contains(kPortalService);
    }
    // Asking for the version also starts a portal that is so far only activatable. A portal
    // without the ScreenCast interface gives 0 and counts as missing.
    found = there && portalVersion(kScreenCast) > 0;
    return found;
}

#include "PortalScreenCast.moc"
