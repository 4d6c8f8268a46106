// SPDX-License-Identifier: GPL-3.0-or-later
// Counts the pictures drawn on the X display for a while, per top-level
// window: every drawing a client makes is seen through the DAMAGE extension
// on the root window, and drawings of at least W x H that come together
// (within a few milliseconds) count as one picture. A second, smaller size
// counts the pictures of a picture-in-picture inset apart.
//
//   paint_rate SECONDS WxH [INSET_WxH]
//
// Prints one line per window drawn into: "window WxH+X+Y: pictures N, inset M, over S s".

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>

namespace {

// Drawings of one picture closer together than this are one picture.
constexpr auto kBurst = std::chrono::milliseconds(4);

struct Counter {
    int count = 0;
    std::chrono::steady_clock::time_point last{};
    void seen(std::chrono::steady_clock::time_point now) {
        if (count == 0 || now - last > kBurst) ++count;
        last = now;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int w = 0, h = 0, iw = 0, ih = 0;
    if (argc < 3 || std::sscanf(argv[2], "%dx%d", &w, &h) != 2 ||
        (argc > 3 && std::sscanf(argv[3], "%dx%d", &iw, &ih) != 2)) {
        std::fprintf(stderr, "usage: %s SECONDS WxH [INSET_WxH]\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x, &xcb_damage_id);
    if (!ext || !ext->present) {
        std::fprintf(stderr, "the display has no DAMAGE extension\n");
        return 2;
    }
    const uint8_t damageEvent = ext->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(x, xcb_damage_query_version(x, 1, 1), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_damage_create(x, xcb_generate_id(x), root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(x);
    // The mapped top-level windows as they stand now (no window manager: children of the root).
    struct Window {
        xcb_rectangle_t place;
        Counter pictures, inset;
    };
    std::map<xcb_window_t, Window> windows;
    if (auto* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr)) {
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        for (int k = 0; k < xcb_query_tree_children_length(tree); ++k) {
            auto* attr = xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, kids[k]), nullptr);
            auto* geo = xcb_get_geometry_reply(x, xcb_get_geometry(x, kids[k]), nullptr);
            if (attr && geo && attr->map_state == XCB_MAP_STATE_VIEWABLE && geo->width > 1 && geo->height > 1)
                windows[kids[k]].place = {geo->x, geo->y, geo->width, geo->height};
            free(attr);
            free(geo);
        }
        free(tree);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::microseconds(int64_t(seconds * 1e6));
    const int fd = xcb_get_file_descriptor(x);
    while (std::chrono::steady_clock::now() < end && !xcb_connection_has_error(x)) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        while (xcb_generic_event_t* e = xcb_poll_for_event(x)) {
            if ((e->response_type & 0x7f) == damageEvent) {
                const xcb_rectangle_t a = reinterpret_cast<xcb_damage_notify_event_t*>(e)->area;
                const auto now = std::chrono::steady_clock::now();
                // The smallest window holding the drawing (a sheet lies over its window).
                Window* in = nullptr;
                for (auto& [id, win] : windows) {
                    const xcb_rectangle_t& r = win.place;
                    if (a.x >= r.x && a.y >= r.y && a.x + a.width <= r.x + r.width && a.y + a.height <= r.y + r.height &&
                        (!in || int(r.width) * r.height < int(in->place.width) * in->place.height))
                        in = &win;
                }
                if (in && now < end) {
                    if (a.width >= w && a.height >= h)
                        in->pictures.seen(now);
                    else if (iw > 0 && a.width >= iw && a.height >= ih)
                        in->inset.seen(now);
                }
            }
            free(e);
        }
    }
    for (const auto& [id, win] : windows)
        if (win.pictures.count + win.inset.count > 0)
            std::printf("window %dx%d+%d+%d: pictures %d, inset %d, over %.1f s\n", win.place.width, win.place.height,
                        win.place.x, win.place.y, win.pictures.count, win.inset.count, seconds);
    xcb_disconnect(x);
    return 0;
}
