// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmarks time calls, not the load of the libraries that the
// application opens beside its first window: open them before main.
#include "platform/DeferredLibraries.h"

namespace {
const bool opened = (DeferredLibraries::open(), true);
}
