// SPDX-License-Identifier: GPL-3.0-or-later
#include "av/CaptureAuthorization.h"

#include <QDir>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {
// Derives camera and microphone permission from whether this user can open the device nodes for
// reading and writing, unless an override is set. Each slot is indexed by MediaType, and -1 means
// no override, so the real nodes are consulted.
std::atomic<int> g_override[2] = {-1, -1};

// One accessible node is enough for Authorized; Denied needs at least one node and access to none.
// A missing folder lists nothing and so counts as Authorized.
AuthorizationStatus nodesStatus(const QString& folder, const QStringList& patterns) {
    const QStringList nodes = QDir(folder).entryList(patterns, QDir::System | QDir::Files);
    if (nodes.isEmpty()) return AuthorizationStatus::Authorized;  // nothing to refuse
    for (const QString& n : nodes)
        if (::access(QFile::encodeName(folder + "/" + n).constData(), R_OK | W_OK) == 0)
            return AuthorizationStatus::Authorized;
    return AuthorizationStatus::Denied;
}
}  // namespace

AuthorizationStatus authorizationStatusForMediaType(MediaType type) {
    int o = g_override[static_cast<int>(type)].load();
    if (o >= 0) return static_cast<AuthorizationStatus>(o);
    if (type == MediaType::Video) return nodesStatus("/dev", {"video*"});
    return nodesStatus("/dev/snd", {"pcmC*"});
}

void requestAccessForMediaType(MediaType type, void (*handler)(bool)) {
    bool granted = authorizationStatusForMediaType(type) == AuthorizationStatus::Authorized;
    // The status is settled on the calling thread; only the handler runs on the detached one.
    if (handler) std::thread([handler, granted] { handler(granted); }).detach();
}

void setAuthorizationStatusOverride(MediaType type, const AuthorizationStatus* status) {
    g_override[static_cast<int>(type)] = status ? static_cast<int>(*status) : -1;
}
