// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FFmpeg's libraries, and the eighty or so codec libraries they bring,
// libcurl, libnm and libsecret with the thirty or so they bring, and the
// sound libraries (PortAudio, ALSA, JACK), PipeWire, TurboJPEG, libXext and
// OpenCV are opened at their first call instead of at start, so the main window
// does not wait for them. The program links a jump for each of their functions
// (made by cmake/DeferredLibraries.cmake) in place of the libraries; the
// first call through any of them opens the libraries and goes on.

#include <functional>

namespace DeferredLibraries {

// Opens the libraries now, once; callable from any thread. A call into them
// meanwhile waits until they are open. A library that cannot be opened ends
// the program as the dynamic loader would have at start.
void open();
// The same on a worker thread, for once the main window has been painted;
// then runs there, once they are open (at once where they already are).
void openInBackground(const std::function<void()>& then = {});
// Whether they are open (always, in a build that links them directly).
bool isOpen();

// The generated tables.
struct Function {
    const char* name;
    int library;  // index into kLibraries
};
extern const char* const kLibraries[];
extern const int kLibraryCount;
extern const Function kFunctions[];
extern const int kFunctionCount;

}  // namespace DeferredLibraries
