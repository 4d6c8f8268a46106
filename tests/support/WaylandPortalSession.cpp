// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WaylandPortalSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "support/TestUtil.h"

namespace {

const char* const kChildFlag = "OVERHEAD_TEST_IN_PORTAL_SESSION";
const char* const kCallLog = "OVERHEAD_TEST_PORTAL_LOG";
const char* const kWindowPicture = "OVERHEAD_TEST_PORTAL_WINDOW";

// One helper program of the session, its output in a log file of the session.
struct Helper {
    pid_t pid = -1;
    QString name;
};

// Gives -1 when the pipe or the fork fails; a program that cannot be executed still gives a pid
// and exits with 127. With `stdoutPipe` the output goes to a pipe whose reading end the caller
// must close, while errors still go to the log.
pid_t spawn(const QStringList& args, const QString& log, int* stdoutPipe = nullptr) {
    std::vector<QByteArray> owned;
    for (const QString& a : args) owned.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (stdoutPipe && pipe2(fds, O_CLOEXEC) != 0) return -1;
    const QByteArray logPath = log.toLocal8Bit();
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Several helpers write to the same log; appending keeps them from overwriting each
        // other's lines.
        const int out = open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) dup2(out, 2);
        dup2(stdoutPipe ? fds[1] : out, 1);
        // Its own process group: a stop reaches what it started.
        setpgid(0, 0);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (stdoutPipe) {
        // Without this the reader would see no end of file when the helper dies before writing its
        // line.
        close(fds[1]);
        *stdoutPipe = fds[0];
    }
    return pid;
}

bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + scaledDeadline(deadline);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Also reaps the child, so it is true only once for a pid: a later waitpid() fails with -1.
bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

QString program(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

class Session {
public:
    ~Session() {
        // Stops the helpers in reverse order of their start, so that the compositor goes before
        // PipeWire, and the bus last.
        for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it) {
            // The group signal reaches what the helper started. The second one covers a helper
            // that has not yet made its own group.
            kill(-it->pid, SIGTERM);
            kill(it->pid, SIGTERM);
            int status = 0;
            if (!waitFor([&] { return waitpid(it->pid, &status, WNOHANG) == it->pid; }, std::chrono::seconds(5))) {
                kill(-it->pid, SIGKILL);
                waitpid(it->pid, &status, 0);
            }
        }
        // Relies on start() setting each variable at most once. If one were set twice, its later
        // entry, holding the session's own value, would be put back last.
        for (const auto& [name, value] : saved_) value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    // Empty when it runs; else why not.
    QString start(const WaylandPortalOptions& options) {
        // Each failure in start() comes back as text, which inWaylandPortalSession() turns into a
        // skip with that reason.
        for (const char* p : {"dbus-daemon", "pipewire", "wireplumber", "pw-cli", "gst-launch-1.0", "weston"})
            if (program(p).isEmpty()) return QStringLiteral("%1 is not installed").arg(QLatin1String(p));
        dir_ = std::make_unique<QTemporaryDir>(QDir::homePath() + QStringLiteral("/wayland-XXXXXX"));
        if (!dir_->isValid()) return QStringLiteral("no folder for the session");
        const QString run = dir_->path();
        // The XDG specification wants a runtime folder that only its owner can enter.
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setEnv("XDG_RUNTIME_DIR", run);
        setEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + run + "/bus");
        // Must match Weston's --socket name below; clients look for it inside XDG_RUNTIME_DIR.
        setEnv("WAYLAND_DISPLAY", "wayland-test");
        // A null value unsets the variable, so that settings from outside do not steer clients to
        // another PipeWire daemon.
        setEnv("PIPEWIRE_REMOTE", QString());
        setEnv("PIPEWIRE_RUNTIME_DIR", QString());
        setEnv("GST_PLUGIN_FEATURE_RANK", QString());
        // The compositor, the daemons and the stream log into the session folder.
        const QString log = run + "/session.log";
        add("dbus-daemon", {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + run + "/bus"}, log);
        // The next programs connect to this socket, so its file has to be there before they start.
        if (!waitFor([&] { return QFileInfo::exists(run + "/bus"); })) return "the session bus did not start" + tail(log);
        add("pipewire", {"pipewire"}, log);
        if (!waitFor([&] { return QFileInfo::exists(run + "/pipewire-0"); }))
            return "PipeWire's daemon did not start" + tail(log);
        add("wireplumber", {"wireplumber"}, log);
        // The desktop picture of the screenshot: the same bars at the display's size.
        const QString still = run + "/desktop.png";
        QByteArray ignored;
        if (!runProgram({"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=1", "pattern=smpte", "!",
                         QStringLiteral("video/x-raw,format=RGB,width=%1,height=%2").arg(kPortalDisplayWidth).arg(kPortalDisplayHeight),
                         "!", "pngenc", "!", "filesink", "location=" + still},
                        ignored))
            return QStringLiteral("GStreamer made no picture");
        const QString calls = run + "/portal-calls.txt";
        setEnv(kCallLog, calls);
        QStringList portal = {QCoreApplication::applicationDirPath() + "/fixtures/screen_portal", "--size",
                              QStringLiteral("%1x%2").arg(kPortalDisplayWidth).arg(kPortalDisplayHeight), "--log", calls,
                              "--screenshot", still};
        if (options.refuseCast) portal << "--refuse";
        if (options.refuseFirstCasts > 0) portal << "--refuse-first" << QString::number(options.refuseFirstCasts);
        if (options.monitorsOnly) portal << "--monitors-only";
        const QString window = run + "/window.png";
        setEnv(kWindowPicture, window);
        portal << "--window" << window;
        int readyFd = -1;
        const pid_t portalPid = spawn(portal, log, &readyFd);
        if (portalPid < 0) return QStringLiteral("the portal stand-in did not start");
        helpers_.push_back({portalPid, "screen_portal"});
        QByteArray ready;
        char c;
        while (read(readyFd, &c, 1) == 1 && c != '\n') ready.append(c);
        close(readyFd);
        if (ready.startsWith("no video: "))
            return "PipeWire's video path does not run here: " + QString::fromLocal8Bit(ready.mid(10)) + tail(log);
        if (ready != "ready") return "the portal stand-in did not start" + tail(log);
        if (options.x11 && program("Xwayland").isEmpty()) return QStringLiteral("Xwayland is not installed");
        const QString westonLog = run + "/weston.log";
        QStringList weston = {"weston", "--backend=headless-backend.so", "--socket=wayland-test", "--idle-time=0",
                              QStringLiteral("--width=%1").arg(kPortalDisplayWidth),
                              QStringLiteral("--height=%1").arg(kPortalDisplayHeight)};
        if (options.x11) weston << "--xwayland";
        add("weston", weston, westonLog);
        // Gives up early when the last helper has already ended, instead of waiting out the
        // deadline. The second check on the socket tells the two outcomes apart.
        if (!waitFor([&] { return QFileInfo::exists(run + "/wayland-test") || exited(helpers_.back().pid); }) ||
            !QFileInfo::exists(run + "/wayland-test"))
            return "the headless compositor did not start" + tail(westonLog);
        if (options.x11) {
            // Weston starts Xwayland at its first client, on the display it names in its log.
            QString display;
            // Reads the log afresh on each try. The searched text is 29 characters long, so
            // "xserver listening on display :1" gives ":1". On a time-out `display` stays empty,
            // which is what the next line tests.
            waitFor([&] {
                QFile f(westonLog);
                if (!f.open(QIODevice::ReadOnly)) return false;
                const QByteArray text = f.readAll();
                const int at = text.indexOf("xserver listening on display ");
                if (at < 0) return false;
                display = QString::fromLatin1(text.mid(at + 29).split('\n').first()).trimmed();
                return !display.isEmpty();
            });
            if (display.isEmpty()) return "the compositor's Xwayland did not start" + tail(westonLog);
            setEnv("DISPLAY", display);
        }
        return {};
    }

private:
    void add(const QString& name, const QStringList& args, const QString& log) {
        const pid_t pid = spawn(args, log);
        // Only a real pid may be kept: with -1 the destructor's kill() would address every process
        // the user may signal.
        if (pid > 0) helpers_.push_back({pid, name});
    }
    void setEnv(const char* name, const QString& value) {
        // The old value is saved before the change, null when the variable was unset, so that the
        // destructor can unset it again.
        saved_.push_back({name, qgetenv(name)});
        value.isNull() ? qunsetenv(name) : qputenv(name, value.toLocal8Bit());
    }
    static QString tail(const QString& log) {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return ": " + QString::fromLocal8Bit(f.readAll().right(600));
    }
    // Removed with the object, after the destructor's body has stopped the helpers that use the
    // folder.
    std::unique_ptr<QTemporaryDir> dir_;
    std::vector<Helper> helpers_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

}  // namespace

bool inWaylandPortalSession(const QString& gtestFilter, const WaylandPortalOptions& options) {
    if (qEnvironmentVariable(kChildFlag) == "1") return true;
    QByteArray out;
    bool ran = false;
    {
        // Lives only in this block, so the helpers are gone and the environment is restored before
        // the child's result is judged.
        Session session;
        const QString why = session.start(options);
        if (!why.isEmpty()) {
            // The lambda gives GTEST_SKIP() the void function it needs to return from.
            [&] { GTEST_SKIP() << why.toStdString(); }();
            return false;
        }
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        qputenv(kChildFlag, "1");
        qputenv("QT_QPA_PLATFORM", options.x11 ? "xcb" : "wayland");
        ran = runProgram({QCoreApplication::applicationFilePath(), "--gtest_filter=" + gtestFilter}, out);
        qunsetenv(kChildFlag);
        platform.isNull() ? qunsetenv("QT_QPA_PLATFORM") : qputenv("QT_QPA_PLATFORM", platform);
    }
    // Has to come before the expectations: a child that skipped its test reports no passed one,
    // and the check for "1 test." would fail.
    if (out.contains("[  SKIPPED ] 1 test")) {
        [&] { GTEST_SKIP() << "skipped on the Wayland display: " << out.right(1500).toStdString(); }();
        return false;
    }
    EXPECT_TRUE(ran) << out.right(4000).toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.right(4000).toStdString();
    return false;
}

// One entry for each non-empty line of the log, in the order written; empty when the log cannot be
// opened.
QStringList portalCalls() {
    QFile f(qEnvironmentVariable(kCallLog));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QSize offerWindowToPortal(QWidget* window) {
    const QWindow* handle = window->windowHandle();
    // A widget without a native window yet has no handle, and its picture then gets no frame.
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    const QPixmap content = window->grab();
    const qreal ratio = content.devicePixelRatio();
    // At ratio 1, a 400x300 window with a frame of 4 at the left, right and bottom and 30 at the
    // top gives 408x334, with the content at (4, 30). The grey fill stands for the frame.
    QImage picture(QSize(int((window->width() + frame.left() + frame.right()) * ratio),
                         int((window->height() + frame.top() + frame.bottom()) * ratio)),
                   QImage::Format_RGB32);
    picture.fill(QColor(128, 128, 128));
    QPainter p(&picture);
    p.drawImage(QPoint(int(frame.left() * ratio), int(frame.top() * ratio)), content.toImage());
    p.end();
    const QString path = qEnvironmentVariable(kWindowPicture);
    // QFile::rename() does not replace an existing file, so the old picture is removed just before
    // the finished one takes its name.
    const QString temporary = path + ".new";
    // Whole or not at all: the stand-in may read it at any time.
    const bool saved =
        picture.save(temporary, "PNG") && (QFile::remove(path) || !QFile::exists(path)) && QFile::rename(temporary, path);
    // The size is in the picture's own pixels, frame included; an invalid QSize means that nothing
    // new was put in place.
    return saved ? picture.size() : QSize();
}

// Colours are in OpenCV's blue, green, red, alpha order, so {0, 255, 255, 255} is yellow. The
// index is clamped: -1 gives white and 9 gives blue.
cv::Vec4b colourBar(int index) {
    static const cv::Vec4b bars[] = {{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 255, 0, 255}, {0, 255, 0, 255},
                                     {255, 0, 255, 255},   {0, 0, 255, 255},   {255, 0, 0, 255}};
    return bars[std::clamp(index, 0, 6)];
}

// `shown` is the part of the stream that `picture` covers, in stream pixels; the picture itself
// may have another scale. On a failure `why`, when given, receives the first mismatch.
bool showsColourBars(const cv::Mat& picture, const QRect& shown, std::string* why, int tolerance, const QSize& stream) {
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    if (picture.empty() || picture.type() != CV_8UC4 || shown.isEmpty()) return fail("no picture");
    // A stream 1280 wide has bars of about 182.86 pixels, so the width stays a fraction to keep
    // the later edges in place.
    const double barWidth = double(stream.width()) / 7;
    // The bars fill the top two thirds of the stream's picture (a row two fifths of the way
    // down); under them a narrow band shows blue, black, magenta, black, cyan, black, white
    // (a row 71% down, which tells a picture moved up or down by a title bar).
    const cv::Vec4b black(0, 0, 0, 255);
    const cv::Vec4b band[] = {colourBar(6), black, colourBar(4), black, colourBar(2), black, colourBar(0)};
    for (const bool top : {true, false}) {
        const double streamY = stream.height() * (top ? 0.4 : 0.71);
        // Maps a stream row to a picture row. With a stream 720 high, shown from y 100 over 400
        // rows and drawn in 200, the bars' row is (288 - 100) * 200 / 400 = 94. The band's row
        // comes to 205, outside the picture, and is passed over.
        const int row = int((streamY - shown.y()) * picture.rows / shown.height());
        if (row < 0 || row >= picture.rows) {
            // The bars' row must be visible, while the band is checked only where the view reaches
            // it.
            if (top) return fail("the bars' rows are not in view");
            continue;
        }
        std::set<int> seen;
        for (int col = 0; col < picture.cols; col += 8) {
            // The centre of the column in stream pixels. For 640 columns showing 1280 pixels from
            // x 0, column 96 lies at 193, about 10 pixels into bar 1.
            const double x = shown.x() + (col + 0.5) * shown.width() / picture.cols;
            const int bar = int(x / barWidth);
            const double intoBar = x - bar * barWidth;
            // Leaves out six pixels at each side of a bar, where scaling can blend neighbouring
            // colours: column 88 of that example, at 177, is under six from the edge. A slightly
            // negative x truncates to bar 0 but has a negative `intoBar`, so it is dropped as
            // well.
            if (bar < 0 || bar > 6 || intoBar < 6 || barWidth - intoBar < 6) continue;
            const cv::Vec4b got = picture.at<cv::Vec4b>(row, col), want = top ? colourBar(bar) : band[bar];
            // Compares blue, green and red; alpha is ignored.
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(int(got[ch]) - int(want[ch])) > tolerance)
                    return fail("at " + std::to_string(col) + "," + std::to_string(row) + " BGR " + std::to_string(got[0]) +
                                "," + std::to_string(got[1]) + "," + std::to_string(got[2]) + (top ? ", bar " : ", band ") +
                                std::to_string(bar));
            seen.insert(bar);
        }
        // Keeps a picture from passing when too few of its samples were compared. The band has no
        // such minimum.
        if (top && seen.size() < 3) return fail("fewer than three bars in view");
    }
    return true;
}
