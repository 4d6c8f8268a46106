#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include "platform/SysLog.h"

bool pumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

LogCapture::LogCapture() {
    id_ = addLogListener([this](const std::string& line) {
        std::lock_guard l(mutex_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture() { removeLogListener(id_); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard l(mutex_);
    return lines_;
}

bool LogCapture::contains(const std::string& line) const { return count(line) > 0; }

bool LogCapture::containsText(const std::string& fragment) const {
    std::lock_guard l(mutex_);
    for (auto& s : lines_)
        if (s.find(fragment) != std::string::npos) return true;
    return false;
}

size_t LogCapture::count(const std::string& line) const {
    std::lock_guard l(mutex_);
    size_t n = 0;
    for (auto& s : lines_) n += (s == line);
    return n;
}

void LogCapture::clear() {
    std::lock_guard l(mutex_);
    lines_.clear();
}

namespace {
const char* const kVars[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
}

TempHome::TempHome() {
    for (int i = 0; i < 4; ++i) old_[i] = qgetenv(kVars[i]);
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_DATA_HOME", (dir_.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (dir_.path() + "/.cache").toUtf8());
    QDir().mkpath(documents());
}

TempHome::~TempHome() {
    for (int i = 0; i < 4; ++i) {
        if (old_[i].isNull())
            qunsetenv(kVars[i]);
        else
            qputenv(kVars[i], old_[i]);
    }
}

QString TempHome::sharedPublic() const { return dir_.path() + "/.local/share/Overhead"; }

QString TempHome::documents() const { return dir_.path() + "/Documents"; }
