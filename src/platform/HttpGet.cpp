// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/HttpGet.h"

#include <curl/curl.h>

#include "platform/Dispatch.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Runs each GET through its own libcurl easy handle on a detached thread. HttpGet sets libcurl up
// once, then starts the thread, which calls perform and passes its result to the completion.
// During the transfer libcurl calls back into appendBody, which gathers the body under the size
// limit, and breakOffAtShutdown, which can end it early. HttpGetSync takes the same path and
// blocks its caller until the completion has stored the result.
std::once_flag g_curlInit;

struct Transfer {
    std::string body;
    bool tooLarge = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The stored body never exceeds the limit, so this subtraction cannot wrap. With 1048000 of
    // 1048576 bytes stored, a chunk of 576 still fits and one of 577 is refused whole.
    if (n > kHttpMaxBodyBytes - t->body.size()) {
        t->tooLarge = true;
        return 0;  // curl fails the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

// A non-zero return makes curl_easy_perform fail, so a request cut short takes the ordinary error
// path.
int breakOffAtShutdown(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return isShuttingDown() ? 1 : 0; }

HttpResult perform(const std::string& url, std::chrono::milliseconds timeout) {
    HttpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.errorCode = CURLE_FAILED_INIT;
        result.errorText = "could not create a request";
        return result;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    // libcurl reads a time-out of 0 as no limit of ours, so zero and negative values become 1 ms.
    const long ms = timeout.count() > 0 ? static_cast<long>(timeout.count()) : 1;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms);
    // Worker threads must not be interrupted by the resolver's alarm signal.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is handed back as the reply, with its 3xx status and ok set.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // cameras are reached directly
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    Transfer transfer;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // A declared length past the limit is refused before any byte is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kHttpMaxBodyBytes));
    // libcurl calls the progress function only while NOPROGRESS is 0; without this line shut-down
    // would not break off a transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, breakOffAtShutdown);

    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        result.ok = true;
        result.body = std::move(transfer.body);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    } else {
        result.errorCode = static_cast<int>(rc);
        if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            result.errorText = "reply larger than " + std::to_string(kHttpMaxBodyBytes) + " bytes";
        else
            result.errorText = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        result.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    }
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace

void HttpGet(const std::string& url, std::chrono::milliseconds timeout, HttpCompletion completion) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto worker = std::make_shared<WorkerThread>();
    std::thread([url, timeout, completion = std::move(completion), worker]() mutable {
        pthread_setname_np(pthread_self(), "http_get");
        HttpResult result = perform(url, timeout);
        if (completion) completion(result);
        // Destroys what the completion captured before this thread lets go of the worker object.
        completion = nullptr;
        worker.reset();
    }).detach();
}

HttpResult HttpGetSync(const std::string& url, std::chrono::milliseconds timeout) {
    struct Wait {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        HttpResult result;
    };
    // Shared with the completion, because the caller can wake and return while the worker is still
    // inside notify_all.
    auto wait = std::make_shared<Wait>();
    HttpGet(url, timeout, [wait](const HttpResult& r) {
        std::lock_guard lock(wait->m);
        wait->result = r;
        wait->done = true;
        wait->cv.notify_all();
    });
    std::unique_lock lock(wait->m);
    // Testing the flag covers spurious wake-ups and a completion that ran before this wait began.
    wait->cv.wait(lock, [&] { return wait->done; });
    return wait->result;
}
