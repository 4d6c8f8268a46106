// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every network decoder keeps beside its codec: the pane it decodes
// for, the camera's address and preview area it names in each delivery, and
// its receiver, held weakly. Safe from any thread: the reader's queue
// delivers while the owner sets them.

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
}

template <class Delegate>
class NetDecoderShell {
public:
    explicit NetDecoderShell(int pane) : m_pane(pane) {}

    void setDeviceIPPreviewArea(const QString& deviceIP, int32_t previewArea) {
        std::lock_guard lock(m_propertyMutex);
        m_stringOfDeviceIP = deviceIP;
        m_nPreviewArea = previewArea;
    }
    void setDelegate(std::weak_ptr<Delegate> delegate) {
        std::lock_guard lock(m_propertyMutex);
        m_delegate = std::move(delegate);
    }
    QString stringOfDeviceIP() const {
        std::lock_guard lock(m_propertyMutex);
        return m_stringOfDeviceIP;
    }
    int32_t nPreviewArea() const {
        std::lock_guard lock(m_propertyMutex);
        return m_nPreviewArea;
    }
    int pane() const { return m_pane; }

protected:
    // Null once the receiver has gone.
    std::shared_ptr<Delegate> receiver() const {
        std::lock_guard lock(m_propertyMutex);
        return m_delegate.lock();
    }
    // The stream at `index` when it is one of `type`: an input without that
    // kind leaves the index on another stream, whose codec must not be opened.
    static const AVStream* streamOfType(const AVFormatContext* formatContext, int index, AVMediaType type) {
        if (!formatContext || index < 0 || index >= static_cast<int>(formatContext->nb_streams)) return nullptr;
        const AVStream* stream = formatContext->streams[index];
        return stream->codecpar->codec_type == type ? stream : nullptr;
    }

    const int m_pane;

private:
    mutable std::mutex m_propertyMutex;
    QString m_stringOfDeviceIP;
    int32_t m_nPreviewArea = 0;
    std::weak_ptr<Delegate> m_delegate;  // under m_propertyMutex
};
