// Starts a program and prints the milliseconds until it maps its first
// top-level window on the X display, then ends it. The time includes the
// start of the process itself (loading its libraries), as a user waits it.
//
//   launch_timer <program> [arguments...]
//
// The display has no window manager, so top-level windows are children of
// the root and their mapping shows as MapNotify on it.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 60000;

void end(pid_t child) {
    kill(child, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(100 * 1000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [arguments...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    // The selection is in place before the program starts.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (child < 0) return 2;
    const int fd = xcb_get_file_descriptor(x);
    for (;;) {
        const auto waited = std::chrono::steady_clock::now() - start;
        const int left = kTimeoutMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
        if (left <= 0 || waitpid(child, nullptr, WNOHANG) == child) break;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, std::min(left, 100));
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
            const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
            free(e);
            if (!mapped) continue;
            const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
            std::printf("%.1f\n", ms.count());
            std::fflush(stdout);
            end(child);
            xcb_disconnect(x);
            return 0;
        }
        if (xcb_connection_has_error(x)) break;
    }
    std::fprintf(stderr, "%s mapped no window\n", argv[1]);
    end(child);
    xcb_disconnect(x);
    return 1;
}
