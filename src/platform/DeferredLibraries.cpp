// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DeferredLibraries.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

#include "platform/Dispatch.h"

#ifdef OVERHEAD_DEFERRED_LIBRARIES

// In the generated assembly: one entry per function, first pointing at the
// resolver's entry for it.
extern "C" void* overhead_deferred_table[];
extern "C" __attribute__((visibility("hidden"))) void* overhead_deferred_resolve(unsigned index);

namespace DeferredLibraries {
namespace {

std::once_flag openOnce;
std::atomic<bool> opened{false};

[[noreturn]] void cannotLoad(const char* what) {
    std::fprintf(stderr, "overhead: error while loading shared libraries: %s\n", what);
    std::fflush(stderr);
    // Skips atexit handlers and static destructors, which could otherwise run while other threads
    // still work.
    _exit(127);
}

void openAll() {
    std::vector<void*> handles(static_cast<size_t>(kLibraryCount), nullptr);
    for (int i = 0; i < kLibraryCount; ++i) {
        // RTLD_NOW makes an unresolved function fail here, not at a later call. RTLD_LOCAL keeps
        // symbols out of the global scope, so lookups below use the owning library's handle.
        handles[size_t(i)] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[size_t(i)]) cannotLoad(dlerror());
    }
    for (int i = 0; i < kFunctionCount; ++i) {
        void* address = dlsym(handles[size_t(kFunctions[i].library)], kFunctions[i].name);
        if (!address) cannotLoad(dlerror());
        // Read by the jumps without a lock: one aligned store each.
        __atomic_store_n(&overhead_deferred_table[i], address, __ATOMIC_RELEASE);
    }
    // Set last, so a thread that reads true in isOpen() also sees the filled table.
    opened.store(true, std::memory_order_release);
}

}  // namespace

// Concurrent callers block here until openAll() returns.
void open() { std::call_once(openOnce, openAll); }

bool isOpen() { return opened.load(std::memory_order_acquire); }

}  // namespace DeferredLibraries

// Opening overwrites every slot, so the reload yields the function's real address, and later jumps
// through that slot bypass this resolver.
extern "C" void* overhead_deferred_resolve(unsigned index) {
    DeferredLibraries::open();
    return __atomic_load_n(&overhead_deferred_table[index], __ATOMIC_ACQUIRE);
}

#else

namespace DeferredLibraries {
void open() {}
bool isOpen() { return true; }
}  // namespace DeferredLibraries

#endif

void DeferredLibraries::openInBackground(const std::function<void()>& then) {
    if (isOpen()) {
        if (then) then();
        return;
    }
    // Copies the callback because the reference may not outlive this call. If another thread
    // starts opening first, open() waits for it.
    startNamedThread("Opening libraries", [then] {
        open();
        if (then) then();
    });
}
