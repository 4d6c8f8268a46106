// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real recorder behind a recording tap, writing into folders of its own:
// what a road or a test hands the tap ends up in a movie read back by ffmpeg.

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <future>

#include "media/MovieRecorder.h"
#include "media/RecordingTap.h"
#include "platform/Dispatch.h"

struct TapRecording {
    QTemporaryDir out, temp;
    MovieRecorder recorder{"AssetWriterQueue"};
    RecordingTap tap;
    std::promise<MovieRecorder::Outcome> outcome;
    MovieRecorder::Outcome lastOutcome;  // of finish()

    explicit TapRecording(RecordingTap::Source source = RecordingTap::Source::FullSize) : tap(recorder, source) {
        MovieRecorder::Events e;
        e.finished = [this](const MovieRecorder::Outcome& o) { outcome.set_value(o); };
        recorder.setEvents(e);
    }
    bool start(int w, int h, YCbCrMatrix matrix = YCbCrMatrix::BT709) {
        MovieRecorder::Settings s;
        s.outputFolder = out.path();
        s.tempFolder = temp.path();
        s.prefix = "Rec";
        s.container = 1;
        s.quality = 2;
        s.width = w;
        s.height = h;
        s.withAudio = false;
        s.matrix = matrix;
        return recorder.start(s);
    }
    // Waits until what was handed in was written.
    void settle() { recorder.queue()->sync([] {}); }
    // Stops once what was handed in was written (a stop drops what still
    // waits) and waits for the movie: its path, empty when none was saved.
    QString finish() {
        settle();
        auto placed = outcome.get_future();
        recorder.finishRecording();
        if (placed.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {};
        lastOutcome = placed.get();
        return lastOutcome.savedPath;
    }
};
