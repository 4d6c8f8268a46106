#include "platform/HttpGet.h"

#include <curl/curl.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

std::once_flag g_curlInit;

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

HttpResult perform(const std::string& url, std::chrono::milliseconds timeout) {
    HttpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.errorCode = CURLE_FAILED_INIT;
        result.errorText = "could not create a request";
        return result;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    const long ms = timeout.count() > 0 ? static_cast<long>(timeout.count()) : 1;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms);
    // Worker threads must not be interrupted by the resolver's alarm signal.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // cameras are reached directly
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);

    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        result.ok = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    } else {
        result.errorCode = static_cast<int>(rc);
        result.errorText = errbuf[0] ? errbuf : curl_easy_strerror(rc);
        result.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        result.body.clear();
    }
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace

void HttpGet(const std::string& url, std::chrono::milliseconds timeout, HttpCompletion completion) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::thread([url, timeout, completion = std::move(completion)] {
        pthread_setname_np(pthread_self(), "http_get");
        HttpResult result = perform(url, timeout);
        if (completion) completion(result);
    }).detach();
}

HttpResult HttpGetSync(const std::string& url, std::chrono::milliseconds timeout) {
    struct Wait {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        HttpResult result;
    };
    auto wait = std::make_shared<Wait>();
    HttpGet(url, timeout, [wait](const HttpResult& r) {
        std::lock_guard lock(wait->m);
        wait->result = r;
        wait->done = true;
        wait->cv.notify_all();
    });
    std::unique_lock lock(wait->m);
    wait->cv.wait(lock, [&] { return wait->done; });
    return wait->result;
}
