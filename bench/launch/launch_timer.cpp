// Starts a program and prints the milliseconds until it maps its first
// top-level window on the X display, then ends it. The time includes the
// start of the process itself (loading its libraries), as a user waits it.
//
//   launch_timer [--paint WxH] <program> [arguments...]
//
// With --paint it waits instead for the first drawing into a mapped
// top-level window of at least W x H: the first paint of the main window,
// past any smaller window shown before it. Drawing is seen through the
// DAMAGE extension on the root window, which reports what any client draws
// on the screen; it is in place before the program starts.
//
// The display has no window manager, so top-level windows are children of
// the root and their mapping shows as MapNotify on it.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

struct Placed {
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false;
};

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    int minWidth = 0, minHeight = 0;
    const bool paint = argc > 2 && std::strcmp(argv[1], "--paint") == 0;
    if (paint) {
        if (std::sscanf(argv[2], "%dx%d", &minWidth, &minHeight) != 2) argc = 0;
        arg = 3;
    }
    if (argc <= arg) {
        std::fprintf(stderr, "usage: %s [--paint WxH] <program> [arguments...]\n", argv[0]);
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
    uint8_t damageEvent = 0;
    if (paint) {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x, &xcb_damage_id);
        if (!ext || !ext->present) {
            std::fprintf(stderr, "the display has no DAMAGE extension\n");
            return 2;
        }
        damageEvent = ext->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(x, xcb_damage_query_version(x, 1, 1), nullptr));
        const xcb_damage_damage_t damage = xcb_generate_id(x);
        xcb_damage_create(x, damage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    }
    // The selection is in place before the program starts.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[arg], argv + arg);
        _exit(127);
    }
    if (child < 0) return 2;
    std::map<xcb_window_t, Placed> windows;  // top-level windows, in root coordinates
    auto done = [&] {
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        std::printf("%.1f\n", ms.count());
        std::fflush(stdout);
        end(child);
        xcb_disconnect(x);
        return 0;
    };
    const int fd = xcb_get_file_descriptor(x);
    for (;;) {
        const auto waited = std::chrono::steady_clock::now() - start;
        const int left = kTimeoutMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
        if (left <= 0 || waitpid(child, nullptr, WNOHANG) == child) break;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, std::min(left, 100));
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* c = reinterpret_cast<xcb_create_notify_event_t*>(e);
                if (!c->override_redirect) windows[c->window] = {c->x, c->y, c->width, c->height, false};
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                const auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                const auto w = windows.find(c->window);
                if (w != windows.end()) w->second = {c->x, c->y, c->width, c->height, w->second.mapped};
            } else if (type == XCB_UNMAP_NOTIFY) {
                const auto w = windows.find(reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window);
                if (w != windows.end()) w->second.mapped = false;
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                const auto w = windows.find(m->window);
                if (w != windows.end()) w->second.mapped = true;
                if (!paint && !m->override_redirect) {
                    free(e);
                    return done();
                }
            } else if (paint && type == damageEvent) {
                // A drawing inside a mapped main window (the area is in root coordinates).
                const xcb_rectangle_t a = reinterpret_cast<xcb_damage_notify_event_t*>(e)->area;
                for (const auto& [id, w] : windows)
                    if (w.mapped && w.width >= minWidth && w.height >= minHeight && a.x >= w.x && a.y >= w.y &&
                        a.x + a.width <= w.x + w.width && a.y + a.height <= w.y + w.height) {
                        free(e);
                        return done();
                    }
            }
            free(e);
        }
        if (xcb_connection_has_error(x)) break;
    }
    std::fprintf(stderr, paint ? "%s painted no main window\n" : "%s mapped no window\n", argv[arg]);
    end(child);
    xcb_disconnect(x);
    return 1;
}
