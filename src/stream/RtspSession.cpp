// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/RtspSession.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Early frames kept while the session is set up (a camera that starts sending before its reply).
constexpr size_t kMaxEarlyFrames = 256;

// Taking the character as unsigned char matters: tolower has undefined behaviour for negative
// values, which bytes above 0x7f would be where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// A string of blanks alone gives an empty string. The '\r' is in the set because getline cuts
// lines at '\n' and leaves the carriage return of a CRLF ending behind.
std::string trim(const std::string& s) {
    const auto from = s.find_first_not_of(" \t\r");
    if (from == std::string::npos) return {};
    return s.substr(from, s.find_last_not_of(" \t\r") - from + 1);
}

// Lowers `s` but not `prefix`, so callers must pass the prefix in lower case.
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

// A decimal number of at most `max`; false for anything else.
bool number(const std::string& text, long max, long& out) {
    const std::string t = trim(text);
    // Letting nothing but digits through also refuses signs and inner blanks, so the result is
    // never negative. An empty text is refused too, which the callers rely on for absent fields.
    if (t.empty() || t.size() > 12 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    // `out` is written even when the value is above `max`, so a caller may use it only after a
    // true result.
    out = std::strtol(t.c_str(), nullptr, 10);
    return out <= max;
}

// The port stays text, so the default and one taken from a URL pass the same range check at the
// end of parseUrl.
struct Address {
    std::string host;
    std::string port = "554";
};

// rtsp://host[:port][/path]; a URL with credentials is not one the program forms.
bool parseUrl(const std::string& url, Address& a) {
    if (!startsWithNoCase(url, "rtsp://")) return false;
    const std::string rest = url.substr(7);
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    // An IPv6 address in brackets has colons of its own, so the port is looked for after the
    // bracket. "[::1]:8554" has its bracket at 4, which gives host "::1" and port "8554". The
    // brackets are dropped because getaddrinfo takes the bare address.
    if (authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return false;
        a.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            a.port = authority.substr(close + 2);
        }
    } else {
        // Without a colon, substr(0, npos) takes the whole authority and the default port stays.
        // An IPv6 address without brackets is refused: "fe80::1" would give the port ":1", which
        // number() turns down.
        const auto colon = authority.find(':');
        a.host = authority.substr(0, colon);
        if (colon != std::string::npos) a.port = authority.substr(colon + 1);
    }
    long port = 0;
    return !a.host.empty() && number(a.port, 65535, port) && port > 0;
}

}  // namespace

// url_ is declared before playUrl_ and so is initialised first, which lets playUrl_ copy it after
// the move. If eventfd fails, wake_ is -1 and open() refuses to start, since its waits could not
// be interrupted.
RtspSession::RtspSession(std::string url) : url_(std::move(url)), playUrl_(url_) {
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// The teardown must come before the close because it still writes to the socket.
RtspSession::~RtspSession() {
    teardown();
    if (fd_ >= 0) close(fd_);
    if (wake_ >= 0) close(wake_);
}

// Nothing reads the eventfd's counter back, so the descriptor stays readable after the first write
// and each later poll returns at once. An interrupt is therefore final for this object. The flag
// serves open(), which checks it before connecting.
void RtspSession::interrupt() {
    interrupted_ = true;
    if (wake_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
    }
}

// Tries the host's addresses in turn until one connects. The attempts share deadline_, which the
// caller must have set, so a slow address leaves less time for the next.
bool RtspSession::connectTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool connected = false;
    // A refused address leaves stop_ at None and the loop goes on to the next one. A time-out or
    // an interrupt sets it and ends the search.
    for (addrinfo* ai = found; ai && !connected && stop_ == Stop::None; ai = ai->ai_next) {
        // The socket does not block, so connect, send and recv return at once and the waiting is
        // done in poll, where wake_ is watched as well.
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        // Requests are small, and without this option the kernel may hold one back while earlier
        // data is unacknowledged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
                if (left.count() <= 0) {
                    stop_ = Stop::TimedOut;
                    break;
                }
                pollfd p[2] = {{fd, POLLOUT, 0}, {wake_, POLLIN, 0}};
                // The cast to milliseconds cuts off the fraction, so 1 is added to avoid waking
                // just short of the deadline: 3.7 ms left becomes a wait of 4. With 2500 ms left
                // the wait is 1000, then the loop works out the rest anew.
                const int r = poll(p, 2, static_cast<int>(std::min<int64_t>(left.count() + 1, 1000)));
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) break;
                if (p[1].revents) {
                    stop_ = Stop::Stopped;
                    break;
                }
                if (p[0].revents) {
                    int error = 0;
                    socklen_t length = sizeof error;
                    // A writable socket means just that the attempt is over. Whether it succeeded
                    // is in SO_ERROR, which is 0 for a connection and, for example, ECONNREFUSED
                    // for a refusal.
                    connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
                    break;
                }
            }
        }
        // fd_ is set for the connected socket alone. The others are closed here, as nothing else
        // would remember them.
        if (connected)
            fd_ = fd;
        else
            close(fd);
    }
    freeaddrinfo(found);
    return connected;
}

// Sends until all `n` bytes are taken, moving `p` on after a partial send. A failure sets stop_
// because a request or frame cut off midway leaves the peer out of step, so the connection cannot
// be used further.
bool RtspSession::writeAll(const uint8_t* p, size_t n) {
    while (n > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        const ssize_t w = ::send(fd_, p, n, MSG_NOSIGNAL);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            stop_ = Stop::Failed;
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) {
            stop_ = Stop::TimedOut;
            return false;
        }
        pollfd q[2] = {{fd_, POLLOUT, 0}, {wake_, POLLIN, 0}};
        // After EINTR the revents fields still hold their initial 0, so the code falls through to
        // another send.
        if (poll(q, 2, static_cast<int>(std::min<int64_t>(left.count() + 1, 1000))) < 0 && errno != EINTR) {
            stop_ = Stop::Failed;
            return false;
        }
        if (q[1].revents) {
            stop_ = Stop::Stopped;
            return false;
        }
    }
    return true;
}

// Returns at once when enough unread bytes are there, without looking at stop_ or the time. It may
// read more than `want`; the surplus stays for the next frame or message. Both the append and the
// erase can move the storage, so pointers into buffer_ do not outlive a call.
bool RtspSession::fill(size_t want, Clock::time_point until) {
    while (buffer_.size() - start_ < want) {
        if (stop_ != Stop::None) return false;
        // Consumed bytes are dropped once they make up half of the buffer, so an erase never moves
        // more bytes than it removes. With 1000 bytes and start_ at 600, 400 are moved.
        if (start_ > 0 && start_ >= buffer_.size() / 2) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        // Less than 0, not 0 itself, ends the wait, so a time-out of 0 still gets a short poll for
        // data that has already come. When `until` lies before deadline_, stop_ stays None: read()
        // tells by this that the session goes on.
        if (left.count() < 0) {
            if (until >= deadline_) stop_ = Stop::TimedOut;
            return false;
        }
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int r = poll(p, 2, static_cast<int>(std::min<int64_t>(left.count() + 1, 1000)));
        if (r < 0 && errno != EINTR) {
            stop_ = Stop::Failed;
            return false;
        }
        if (p[1].revents) {
            stop_ = Stop::Stopped;
            return false;
        }
        // Covers the end of a poll slice and EINTR. A hang-up or socket error also sets revents
        // and goes on to recv, which reports what happened.
        if (r <= 0 || !p[0].revents) continue;
        char chunk[64 * 1024];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        // recv gives 0 when the peer has closed its side in order. A reset, below, counts as
        // closed too; other errors count as failures.
        if (n == 0) {
            stop_ = Stop::Closed;
            return false;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            stop_ = errno == ECONNRESET ? Stop::Closed : Stop::Failed;
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// Takes one frame off the front: '$', the channel, a 16-bit length with the high byte first, then
// the payload. Length bytes 0x05 0xB4 mean 5 * 256 + 180 = 1460. start_ moves only when the whole
// frame is present. Either pointer may be null when the caller does not want that part.
bool RtspSession::skipFrame(int* channel, std::vector<uint8_t>* payload) {
    if (!fill(4, deadline_)) return false;
    const auto* head = reinterpret_cast<const uint8_t*>(buffer_.data() + start_);
    const size_t length = (size_t(head[2]) << 8) | head[3];
    if (!fill(4 + length, deadline_)) return false;
    // The second fill may have moved the buffer's storage, so the pointer must be taken again.
    head = reinterpret_cast<const uint8_t*>(buffer_.data() + start_);
    if (channel) *channel = head[1];
    if (payload) payload->assign(head + 4, head + 4 + length);
    start_ += 4 + length;
    return true;
}

// Callers must first make sure that the front byte is not '$', since a binary frame would be
// searched for a blank line as if it were text. On success, head and body are both consumed.
bool RtspSession::readMessage(Reply& reply) {
    size_t end = std::string::npos;
    for (;;) {
        // Searches from start_ each time, because the blank line may be split between two reads
        // and fill may have shifted the buffer.
        end = buffer_.find("\r\n\r\n", start_);
        if (end != std::string::npos) break;
        // Keeps a peer that never sends the blank line from growing the buffer without end. The
        // test after the loop catches a head that is too long but arrived complete.
        if (buffer_.size() - start_ > kMaxHeadBytes) {
            stop_ = Stop::Failed;
            return false;
        }
        // Asking for one byte more than is present makes fill receive something new.
        if (!fill(buffer_.size() - start_ + 1, deadline_)) return false;
    }
    if (end - start_ > kMaxHeadBytes) {
        stop_ = Stop::Failed;
        return false;
    }
    std::istringstream head(buffer_.substr(start_, end - start_));
    start_ = end + 4;
    // Callers reuse one Reply for several requests, so headers of the previous one must not
    // linger.
    reply = {};
    std::string line;
    std::getline(head, line);
    line = trim(line);
    if (startsWithNoCase(line, "rtsp/")) {
        const auto space = line.find(' ');
        long status = 0;
        // For "RTSP/1.0 200 OK" the space is at 8 and the three characters from 9 are "200".
        if (space == std::string::npos || !number(line.substr(space + 1, 3), 999, status)) {
            stop_ = Stop::Failed;
            return false;
        }
        reply.status = static_cast<int>(status);
    }  // else a request of the peer's: read past it
    while (std::getline(head, line)) {
        // Cuts at the first colon, so a URL in a value keeps its own colons. When a header comes
        // twice, the later value replaces the earlier.
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        reply.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
    }
    // Without a Content-Length the length stays 0, fill succeeds at once and the body is empty.
    long length = 0;
    if (auto it = reply.headers.find("content-length"); it != reply.headers.end()) {
        if (!number(it->second, static_cast<long>(kMaxBodyBytes), length)) {
            stop_ = Stop::Failed;
            return false;
        }
    }
    if (!fill(static_cast<size_t>(length), deadline_)) return false;
    reply.body = buffer_.substr(start_, static_cast<size_t>(length));
    start_ += static_cast<size_t>(length);
    return true;
}

// `extra` is either empty or whole header lines, each with its CRLF; the CRLF added after it
// closes the head. session_ is empty until the first SETUP reply, so earlier requests carry no
// Session line.
bool RtspSession::sendRequest(const std::string& method, const std::string& url, const std::string& extra) {
    std::string text = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq_) + "\r\n";
    if (!session_.empty()) text += "Session: " + session_ + "\r\n";
    text += extra + "\r\n";
    return writeAll(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Sends a request and reads until the reply with the same CSeq arrives. The caller sets deadline_
// beforehand and checks the status itself, as a refusal also returns true.
bool RtspSession::request(const std::string& method, const std::string& url, const std::string& extra,
                          Reply& reply) {
    if (!sendRequest(method, url, extra)) return false;
    const std::string cseq = std::to_string(cseq_);
    for (;;) {
        if (!fill(1, deadline_)) return false;
        if (buffer_[start_] == '$') {
            int channel = 0;
            std::vector<uint8_t> payload;
            if (!skipFrame(&channel, &payload)) return false;
            // Frames over the limit are dropped but have still been taken off the buffer, so the
            // next message starts in the right place.
            if (early_.size() < kMaxEarlyFrames) early_.emplace_back(channel, std::move(payload));
            continue;
        }
        if (!readMessage(reply)) return false;
        // Status 0 marks a request of the peer's. That and replies to other requests are passed
        // over, and the loop goes on.
        if (reply.status != 0 && reply.headers["cseq"] == cseq) return true;
    }
}

std::string RtspSession::resolveControl(const std::string& base, const std::string& control) {
    if (startsWithNoCase(control, "rtsp://")) return control;
    if (control.empty() || control == "*") return base;
    if (!base.empty() && base.back() == '/') return base + control;
    return base + "/" + control;
}

// Goes line by line: each m= line taken starts a track, and the a= lines after it fill in that
// track. Lines before the first m= belong to the session as a whole.
std::vector<RtspTrack> RtspSession::parseDescription(const std::string& sdp, const std::string& base,
                                                     size_t maxTracks, std::string* control) {
    std::vector<RtspTrack> tracks;
    std::istringstream in(sdp);
    std::string line;
    bool skipping = false;  // a section past the last one taken
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.size() < 2 || line[1] != '=') continue;
        const char kind = line[0];
        const std::string value = line.substr(2);
        if (kind == 'm') {
            // `skipping` is never reset, so attributes of sections beyond the limit do not end up
            // on the last track taken.
            if (tracks.size() >= maxTracks) {
                skipping = true;
                continue;
            }
            std::istringstream words(value);
            RtspTrack t;
            std::string port, proto, format;
            words >> t.media >> port >> proto >> format;
            long pt = 0;
            // Of the formats on the m= line the first is used: "video 0 RTP/AVP 96" gives 96. An
            // unreadable one becomes -1, which no rtpmap or fmtp line can match.
            if (!number(format, 127, pt)) pt = -1;
            t.payloadType = static_cast<int>(pt);
            tracks.push_back(std::move(t));
            continue;
        }
        if (kind != 'a' || skipping) continue;
        const auto colon = value.find(':');
        const std::string name = lower(value.substr(0, colon));
        const std::string arg = colon == std::string::npos ? std::string() : value.substr(colon + 1);
        if (tracks.empty()) {
            if (name == "control" && control && startsWithNoCase(arg, "rtsp://")) *control = arg;
            continue;
        }
        RtspTrack& t = tracks.back();
        const auto space = arg.find(' ');
        long pt = -1;
        // rtpmap and fmtp values begin with a payload type, as in "96 H264/90000". Lines for a
        // type other than the track's own are ignored.
        const bool forTrack = space != std::string::npos && number(arg.substr(0, space), 127, pt) && pt == t.payloadType;
        const std::string rest = space == std::string::npos ? std::string() : trim(arg.substr(space + 1));
        if (name == "rtpmap" && forTrack) {
            std::istringstream parts(rest);
            std::string encoding, clock, channels;
            // "MPEG4-GENERIC/48000/2" gives clock rate 48000 and 2 channels. "H264/90000" has no
            // third part, so `channels` stays empty, number() refuses it and the track keeps 0.
            std::getline(parts, encoding, '/');
            std::getline(parts, clock, '/');
            std::getline(parts, channels, '/');
            t.encoding = upper(trim(encoding));
            long v = 0;
            if (number(clock, 10000000, v)) t.clockRate = static_cast<int>(v);
            if (number(channels, 64, v)) t.channels = static_cast<int>(v);
        } else if (name == "fmtp" && forTrack) {
            std::istringstream parts(rest);
            std::string item;
            while (std::getline(parts, item, ';')) {
                // Cuts at the first '=', so a value that itself ends in '=' keeps it. Items
                // without one are dropped.
                const auto eq = item.find('=');
                if (eq == std::string::npos) continue;
                t.format[lower(trim(item.substr(0, eq)))] = trim(item.substr(eq + 1));
            }
        } else if (name == "control") {
            t.control = trim(arg);
        } else if (name == "framerate") {
            char* end = nullptr;
            const double rate = std::strtod(arg.c_str(), &end);
            // `end` equal to the start means that no number was read. A rate out of range is
            // ignored and the field keeps 0.
            if (end != arg.c_str() && rate > 0 && rate < 1000) t.frameRate = rate;
        }
    }
    // Done after the loop so that a track without a control line, whose field is empty, gets the
    // base as its URL.
    for (RtspTrack& t : tracks) t.control = resolveControl(base, t.control);
    return tracks;
}

// One deadline covers the steps together. On failure the socket stays open until the destructor
// closes it, and no TEARDOWN is sent because playing_ is still false.
bool RtspSession::open(std::chrono::milliseconds timeout, size_t maxTracks) {
    deadline_ = Clock::now() + timeout;
    Address address;
    if (!parseUrl(url_, address) || wake_ < 0 || interrupted_) return false;
    if (!connectTo(address.host, std::atoi(address.port.c_str()))) return false;

    Reply reply;
    if (!request("OPTIONS", url_, "", reply) || reply.status != 200) return false;
    // The methods the server lists here decide which request read() uses as its keep-alive.
    getParameter_ = reply.headers["public"].find("GET_PARAMETER") != std::string::npos;

    if (!request("DESCRIBE", url_, "Accept: application/sdp\r\n", reply) || reply.status != 200) return false;
    std::string base = reply.headers["content-base"];
    if (base.empty()) base = reply.headers["content-location"];
    if (base.empty()) base = url_;
    // PLAY goes to the base unless the description has an absolute control URL for the session,
    // which parseDescription then writes over it.
    playUrl_ = base;
    tracks_ = parseDescription(reply.body, base, maxTracks, &playUrl_);
    if (tracks_.empty()) return false;

    for (size_t i = 0; i < tracks_.size(); ++i) {
        RtspTrack& t = tracks_[i];
        // Each track asks for a pair of channels: track 0 for 0-1, track 1 for 2-3.
        const int channel = static_cast<int>(2 * i);
        const std::string transport = "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(channel) + "-" +
                                      std::to_string(channel + 1) + "\r\n";
        if (!request("SETUP", t.control, transport, reply) || reply.status != 200) return false;
        t.channel = channel;
        const std::string given = reply.headers["transport"];
        // The server may assign other channels than those asked for, and its answer counts.
        // "interleaved=4-5" gives 4, read from behind the 12 characters of the name and '='. The
        // limit of 254 leaves room for the RTCP channel that follows.
        if (const auto at = given.find("interleaved="); at != std::string::npos) {
            long c = 0;
            const std::string first = given.substr(at + 12, given.find_first_of("-;", at + 12) - at - 12);
            if (number(first, 254, c)) t.channel = static_cast<int>(c);
        }
        const std::string session = reply.headers["session"];
        // The first SETUP reply must name a session; later ones may leave it out.
        if (session.empty() && session_.empty()) return false;
        if (!session.empty()) {
            // "12345678;timeout=60" is split here: the part before ';' is sent back in later
            // requests, and the time-out sets the pace of the keep-alive. An unreadable time-out
            // leaves the former value.
            session_ = trim(session.substr(0, session.find(';')));
            if (const auto at = session.find("timeout="); at != std::string::npos) {
                long s = 0;
                if (number(session.substr(at + 8), 86400, s) && s > 0) sessionTimeoutS_ = static_cast<int>(s);
            }
        }
    }
    if (!request("PLAY", playUrl_, "Range: npt=0.000-\r\n", reply) || reply.status != 200) return false;
    playing_ = true;
    // Seconds times 500 is half the time-out in milliseconds: 60 s gives 30000 ms.
    nextKeepAlive_ = Clock::now() + std::chrono::milliseconds(sessionTimeoutS_ * 500);
    return true;
}

// Hands out the frames kept during set-up first, in the order they came and without waiting. After
// that it reads from the connection, sending keep-alives between waits.
RtspSession::Read RtspSession::read(int& channel, std::vector<uint8_t>& payload, std::chrono::milliseconds timeout) {
    if (earlyAt_ < early_.size()) {
        channel = early_[earlyAt_].first;
        payload = std::move(early_[earlyAt_].second);
        // An index steps through the kept frames, which avoids shifting the vector for each one;
        // it is emptied after the last.
        if (++earlyAt_ == early_.size()) {
            early_.clear();
            earlyAt_ = 0;
        }
        return Read::Frame;
    }
    deadline_ = Clock::now() + timeout;
    // stop_ is never set back to None, so once a read has ended without a frame, a time-out
    // included, later calls give the same result at once.
    while (stop_ == Stop::None && fd_ >= 0) {
        if (Clock::now() >= nextKeepAlive_) {
            // The next time is set before sending. The reply is not waited for here: it turns up
            // among the frames and is read past below.
            nextKeepAlive_ = Clock::now() + std::chrono::milliseconds(sessionTimeoutS_ * 500);
            if (!sendRequest(getParameter_ ? "GET_PARAMETER" : "OPTIONS", playUrl_, "")) break;
        }
        if (!fill(1, std::min(deadline_, nextKeepAlive_))) {
            if (stop_ == Stop::None) continue;  // the keep-alive is due
            break;
        }
        if (buffer_[start_] == '$') {
            if (skipFrame(&channel, &payload)) return Read::Frame;
            break;
        }
        Reply reply;  // a reply to a keep-alive, or the peer's own request
        if (!readMessage(reply)) break;
    }
    // The default also covers a session that was never connected, where stop_ is still None but
    // fd_ is -1.
    switch (stop_) {
    case Stop::Closed: return Read::Closed;
    case Stop::TimedOut: return Read::TimedOut;
    case Stop::Stopped: return Read::Stopped;
    default: return Read::Failed;
    }
}

// Builds the frame form that skipFrame reads. The length field has 16 bits, hence the limit of
// 0xffff. stop_ and deadline_ are shared with read() without a lock, so the two belong on one
// thread.
bool RtspSession::send(int channel, const std::vector<uint8_t>& payload) {
    if (fd_ < 0 || stop_ != Stop::None || channel < 0 || channel > 255 || payload.size() > 0xffff) return false;
    std::vector<uint8_t> frame{'$', static_cast<uint8_t>(channel), static_cast<uint8_t>(payload.size() >> 8),
                               static_cast<uint8_t>(payload.size() & 0xff)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return writeAll(frame.data(), frame.size());
}

// Acts only after a successful PLAY. It writes to the socket directly because writeAll would wait
// for a slow peer.
void RtspSession::teardown() {
    if (!playing_ || fd_ < 0) return;
    playing_ = false;
    // Once, without waiting: a peer that does not take it is gone already.
    const std::string text = "TEARDOWN " + playUrl_ + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq_) +
                             "\r\nSession: " + session_ + "\r\n\r\n";
    [[maybe_unused]] const ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}
