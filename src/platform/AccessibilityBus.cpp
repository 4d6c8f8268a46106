// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AccessibilityBus.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <cstring>

namespace {
constexpr const char* kHoldVariable = "NO_AT_BRIDGE";
// The bus daemon answers at once; a hung one does not hold the start longer.
constexpr int kAnswerWaitMs = 250;
const QString kProbeConnection = QStringLiteral("accessibility-bus-probe");

bool accessibilityBusRuns() {
    bool runs = false;
    {
        // A private connection: the shared one belongs to the application object still to come.
        const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kProbeConnection);
        if (bus.isConnected()) {
            QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("/org/freedesktop/DBus"),
                                                              QStringLiteral("org.freedesktop.DBus"),
                                                              QStringLiteral("NameHasOwner"));
            ask << QStringLiteral("org.a11y.Bus");
            const QDBusMessage answer = bus.call(ask, QDBus::Block, kAnswerWaitMs);
            runs = answer.type() == QDBusMessage::ReplyMessage && answer.arguments().value(0).toBool();
        }
    }
    QDBusConnection::disconnectFromBus(kProbeConnection);
    return runs;
}
}  // namespace

bool gtkThemeMayStart(int argc, char** argv) {
    // Qt picks its platform theme from these; a start naming none gets Qt's own theme, never GTK's.
    for (const char* variable : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        if (!qEnvironmentVariableIsEmpty(variable)) return true;
    for (int i = 1; i < argc; ++i) {
        // Qt takes its options with one dash or two.
        const char* option = std::strncmp(argv[i], "--", 2) == 0 ? argv[i] + 1 : argv[i];
        if (std::strncmp(option, "-platformtheme", 14) == 0 && (option[14] == '\0' || option[14] == '=')) return true;
    }
    return false;
}

bool holdBackGtkAccessibilityBridge(int argc, char** argv) {
    // Left as the user set it; an address given outright is not asked for on the bus.
    if (qEnvironmentVariableIsSet(kHoldVariable) || qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS")) return false;
    // Without a session bus the question would try to launch one first: not worth it where GTK stays out.
    if (!gtkThemeMayStart(argc, argv)) return false;
    if (accessibilityBusRuns()) return false;
    qputenv(kHoldVariable, "1");
    return true;
}

void releaseGtkAccessibilityBridge() { qunsetenv(kHoldVariable); }
