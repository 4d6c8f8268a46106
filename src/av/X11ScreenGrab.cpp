// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/X11ScreenGrab.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

// Xlib reports errors through one handler of the whole process (the
// default one ends it); while a grab runs, an error is noted instead.
int g_trappedError = 0;
int noteError(Display*, XErrorEvent* e) {
    g_trappedError = e->error_code ? e->error_code : 1;
    return 0;
}

// Used on our own connection, where no other request is under way.
struct ErrorTrap {
    Display* dpy;
    int (*previous)(Display*, XErrorEvent*);
    explicit ErrorTrap(Display* d) : dpy(d) {
        g_trappedError = 0;
        previous = XSetErrorHandler(noteError);
    }
    // Whether a request since the trap was set failed; a request without a
    // reply reports only after a round trip (sync).
    bool failed(bool sync) {
        if (sync) XSync(dpy, False);
        return g_trappedError != 0;
    }
    ~ErrorTrap() { XSetErrorHandler(previous); }
};

bool isBGRX(const XImage* image) {
    return image && image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
           image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

// B, G, R as the server gave them, and an opaque alpha (the fourth byte of a
// depth-24 pixel is undefined).
void copyOpaque(const XImage* image, cv::Mat& to) {
    const cv::Mat from(image->height, image->width, CV_8UC4, image->data, size_t(image->bytes_per_line));
    cv::bitwise_or(from, cv::Scalar(0, 0, 0, 255), to);
}

}  // namespace

struct X11ScreenGrab::Impl {
    Display* dpy = nullptr;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    int rootW = 0, rootH = 0;
    bool shm = false;
    // The kept segment and the image header over it, for one rectangle size.
    XShmSegmentInfo segment{};
    bool attached = false;
    size_t segmentBytes = 0;
    XImage* image = nullptr;

    void readRootSize() {
        Window unusedRoot;
        int x, y;
        unsigned w, h, border, rootDepth;
        if (XGetGeometry(dpy, root, &unusedRoot, &x, &y, &w, &h, &border, &rootDepth)) {
            rootW = int(w);
            rootH = int(h);
        }
    }

    ~Impl() {
        dropSegment();
        if (dpy) XCloseDisplay(dpy);
    }

    void dropImage() {
        if (image) XDestroyImage(image);  // a shared-memory image leaves its data alone
        image = nullptr;
    }

    void dropSegment() {
        dropImage();
        if (attached) {
            ErrorTrap trap(dpy);
            XShmDetach(dpy, &segment);
            trap.failed(true);
            attached = false;
        }
        if (segment.shmaddr && segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
        segment = XShmSegmentInfo{};
        segmentBytes = 0;
    }

    // A segment of at least `bytes`, attached to the server; false when none can be had.
    bool ensureSegment(size_t bytes) {
        if (attached && segmentBytes >= bytes) return true;
        dropSegment();
        segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment.shmid < 0) return false;
        segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
            segment.shmaddr = nullptr;
            shmctl(segment.shmid, IPC_RMID, nullptr);
            return false;
        }
        segment.readOnly = False;
        {
            ErrorTrap trap(dpy);
            attached = XShmAttach(dpy, &segment) && !trap.failed(true);
        }
        // Once the server holds it (or refused it), the segment is marked to go with its last user, even after a crash.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        if (!attached) return false;
        segmentBytes = bytes;
        return true;
    }

    XImage* shmImage(int w, int h) {
        if (image && image->width == w && image->height == h) return image;
        dropImage();
        XImage* header = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, nullptr, &segment, unsigned(w), unsigned(h));
        if (!header) return nullptr;
        const size_t bytes = size_t(header->bytes_per_line) * size_t(h);
        // A larger segment than this header needs is used as it is.
        XDestroyImage(header);
        if (!ensureSegment(bytes)) return nullptr;
        image = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, segment.shmaddr, &segment, unsigned(w), unsigned(h));
        return image;
    }

    bool grabShared(const QRect& r, cv::Mat& to) {
        XImage* img = shmImage(r.width(), r.height());
        if (!img || !isBGRX(img)) return false;
        ErrorTrap trap(dpy);
        if (!XShmGetImage(dpy, root, img, r.x(), r.y(), AllPlanes) || trap.failed(false)) return false;
        copyOpaque(img, to);
        return true;
    }

    bool grabPlain(const QRect& r, cv::Mat& to) {
        ErrorTrap trap(dpy);
        XImage* img = XGetImage(dpy, root, r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), AllPlanes, ZPixmap);
        const bool ok = img && !trap.failed(false) && isBGRX(img);
        if (ok) copyOpaque(img, to);
        if (img) XDestroyImage(img);
        return ok;
    }
};

X11ScreenGrab::X11ScreenGrab(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
X11ScreenGrab::~X11ScreenGrab() = default;

std::unique_ptr<X11ScreenGrab> X11ScreenGrab::open() {
    // A connection of our own: our requests and errors never mix with the toolkit's.
    const char* name = nullptr;
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (Display* shown = x11->display()) name = DisplayString(shown);
    auto impl = std::make_unique<Impl>();
    impl->dpy = XOpenDisplay(name);
    if (!impl->dpy) return nullptr;
    const int screen = DefaultScreen(impl->dpy);
    impl->root = RootWindow(impl->dpy, screen);
    impl->visual = DefaultVisual(impl->dpy, screen);
    impl->depth = DefaultDepth(impl->dpy, screen);
    impl->readRootSize();
    if (impl->visual->c_class != TrueColor || impl->visual->red_mask != 0xFF0000 || impl->visual->green_mask != 0xFF00 ||
        impl->visual->blue_mask != 0xFF)
        return nullptr;
    impl->shm = XShmQueryExtension(impl->dpy);
    return std::unique_ptr<X11ScreenGrab>(new X11ScreenGrab(std::move(impl)));
}

bool X11ScreenGrab::sharedMemory() const { return d_->shm; }

bool X11ScreenGrab::grab(const QRect& rootRect, cv::Mat to) {
    if (!QRect(0, 0, d_->rootW, d_->rootH).contains(rootRect)) d_->readRootSize();  // the desktop may have grown
    const QRect r = rootRect & QRect(0, 0, d_->rootW, d_->rootH);
    if (r.isEmpty()) return true;
    cv::Mat part = to(cv::Rect(r.x() - rootRect.x(), r.y() - rootRect.y(), r.width(), r.height()));
    if (d_->shm) {
        if (d_->grabShared(r, part)) return true;
        // No shared memory for this client after all (a remote server, no segment to be had).
        d_->dropSegment();
        d_->shm = false;
    }
    return d_->grabPlain(r, part);
}
