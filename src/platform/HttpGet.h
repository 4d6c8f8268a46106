// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One HTTP GET on a worker thread. Every request has a time-out and a body
// size limit, and the completion runs exactly once, on the worker thread,
// whether the request worked or not. Shut-down breaks off a running request.

#include <chrono>
#include <functional>
#include <string>

struct HttpResult {
    bool ok = false;          // a reply came back (any HTTP status)
    long status = 0;          // HTTP status code when ok
    int errorCode = 0;        // the transport's error code when not ok
    std::string errorText;    // its description
    std::string body;         // the reply body
    bool timedOut = false;
};

using HttpCompletion = std::function<void(const HttpResult&)>;

// Time-out used where a caller has no reason to pick its own.
inline constexpr std::chrono::milliseconds kHttpDefaultTimeout{10000};
// A reply body past this size fails the request: a camera's answer is a few
// kilobytes, and nothing outside may make us buffer without bound.
inline constexpr size_t kHttpMaxBodyBytes = 1024 * 1024;

void HttpGet(const std::string& url, std::chrono::milliseconds timeout, HttpCompletion completion);

// The same, waiting on the calling thread for the result.
HttpResult HttpGetSync(const std::string& url, std::chrono::milliseconds timeout);
