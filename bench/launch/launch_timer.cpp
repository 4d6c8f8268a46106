// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program and prints the milliseconds until it maps its first
// top-level window on the X display, then ends it. The time includes the
// start of the process itself (loading its libraries), as a user waits it.
//
//   launch_timer [--paint WxH | --finished WxH | --window WxH] <program> [arguments...]
//
// With --paint it waits instead for the first drawing into a mapped
// top-level window of at least W x H: the first paint of the main window,
// past any smaller window shown before it. Drawing is seen through the
// DAMAGE extension on the root window, which reports what any client draws
// on the screen; it is in place before the program starts.
//
// With --finished it waits for the screen to stand finished once such a
// window is mapped: the time printed is that of the last drawing into any
// mapped top-level window (the main window, a sheet over it) before a quiet
// second. A spinner's steps (a small area drawn again and again exactly at
// one place, three times or more) are animation, not drawing still to come:
// the spinner counts as drawn with the window or sheet it is part of.
//
// With --window it waits the same way for the main window alone: the time
// printed is that of its last drawing before another top-level window (a
// sheet the program holds back on purpose) is mapped, or before a quiet second.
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
#include <tuple>
#include <vector>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 60000;
// How long the screen stays unchanged before it counts as finished.
constexpr int kQuietMs = 1000;
// The largest area redrawn in place that is taken for an animation's step.
constexpr int kAnimationSide = 96;
// How often a small area is drawn at one place before it counts as animation
// (a label that changes once or twice is not).
constexpr int kAnimationSteps = 3;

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
    const bool windowOnly = argc > 2 && std::strcmp(argv[1], "--window") == 0;
    const bool finished = windowOnly || (argc > 2 && std::strcmp(argv[1], "--finished") == 0);
    const bool paint = finished || (argc > 2 && std::strcmp(argv[1], "--paint") == 0);
    if (paint) {
        if (std::sscanf(argv[2], "%dx%d", &minWidth, &minHeight) != 2) argc = 0;
        arg = 3;
    }
    if (argc <= arg) {
        std::fprintf(stderr, "usage: %s [--paint WxH | --finished WxH | --window WxH] <program> [arguments...]\n", argv[0]);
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
    if (std::getenv("LAUNCH_TIMER_VERBOSE"))
        std::fprintf(stderr, "started at %.1f ms (steady clock)\n", std::chrono::duration<double, std::milli>(start.time_since_epoch()).count());
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[arg], argv + arg);
        _exit(127);
    }
    if (child < 0) return 2;
    std::map<xcb_window_t, Placed> windows;  // top-level windows, in root coordinates
    // --finished: the main window has been drawn into, the last drawing's time, the small areas drawn so far.
    bool mainDrawn = false;
    const bool verbose = std::getenv("LAUNCH_TIMER_VERBOSE") != nullptr;  // each drawing on stderr
    using Area = std::tuple<int, int, int, int>;
    struct Drawing {
        std::chrono::steady_clock::time_point at;
        Area area;
        bool small;
    };
    std::vector<Drawing> drawings;
    std::map<Area, int> smallAreas;  // how often each was drawn
    // The last drawing that is not an animation's step, as far as seen now.
    auto lastDrawingOf = [&] {
        auto last = start;
        for (const Drawing& d : drawings)
            if (!(d.small && smallAreas[d.area] >= kAnimationSteps)) last = std::max(last, d.at);
        return last;
    };
    auto done = [&](std::chrono::steady_clock::time_point at) {
        const auto ms = std::chrono::duration<double, std::milli>(at - start);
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
        if (mainDrawn) {
            const auto lastDrawing = lastDrawingOf();
            if (std::chrono::steady_clock::now() - lastDrawing >= std::chrono::milliseconds(kQuietMs))
                return done(lastDrawing);
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, std::min(left, 50));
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
                if (windowOnly && mainDrawn && w != windows.end() &&
                    (w->second.width < minWidth || w->second.height < minHeight)) {
                    free(e);
                    return done(lastDrawingOf());
                }
                if (!paint && !m->override_redirect) {
                    free(e);
                    return done(std::chrono::steady_clock::now());
                }
            } else if (paint && type == damageEvent) {
                // A drawing inside a mapped main window (the area is in root coordinates).
                const xcb_rectangle_t a = reinterpret_cast<xcb_damage_notify_event_t*>(e)->area;
                const auto now = std::chrono::steady_clock::now();
                bool inMain = false, inWindow = false;
                for (const auto& [id, w] : windows)
                    if (w.mapped && a.x >= w.x && a.y >= w.y && a.x + a.width <= w.x + w.width &&
                        a.y + a.height <= w.y + w.height) {
                        inWindow = true;
                        if (w.width >= minWidth && w.height >= minHeight) inMain = true;
                    }
                if (inMain && !finished) {
                    free(e);
                    return done(now);
                }
                if (finished && (inMain || (!windowOnly && mainDrawn && inWindow))) {
                    const bool small = a.width <= kAnimationSide && a.height <= kAnimationSide;
                    const Area area{a.x, a.y, a.width, a.height};
                    const bool step = small && ++smallAreas[area] >= kAnimationSteps;
                    drawings.push_back({now, area, small});
                    mainDrawn = true;
                    if (verbose)
                        std::fprintf(stderr, "%8.1f ms  %4dx%-4d at %d,%d%s\n",
                                     std::chrono::duration<double, std::milli>(now - start).count(), a.width, a.height,
                                     a.x, a.y, step ? "  (animation)" : "");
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
