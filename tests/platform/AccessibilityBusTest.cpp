// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QByteArray>
#include <map>
#include <string>
#include <vector>

#include "platform/AccessibilityBus.h"

namespace {
// Checks when a GTK theme counts as possible and when the accessibility bridge is held back by way
// of NO_AT_BRIDGE. The answers depend on process-wide environment variables, so each case first
// builds an EnvironmentScope and makes its calls while that is alive. The first test walks a table
// of environments and arguments; the second keeps the session bus unreachable and varies the rest,
// following the variable through hold and release.
const char* const kThemeVariables[] = {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                       "GNOME_DESKTOP_SESSION_ID"};

// Sets the given variables for the scope (the rest of kThemeVariables and
// the bridge's own unset) and puts the test's environment back after it.
class EnvironmentScope {
public:
    // Only the names gathered here are saved, so a key in the given map from outside both lists
    // would outlive the scope.
    explicit EnvironmentScope(const std::map<std::string, std::string>& set) {
        std::vector<const char*> names(std::begin(kThemeVariables), std::end(kThemeVariables));
        for (const char* n : {"NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) names.push_back(n);
        for (const char* n : names) {
            // A null array marks a variable that was unset, which lets the destructor unset it
            // again instead of leaving it set but empty.
            saved_[n] = qEnvironmentVariableIsSet(n) ? qgetenv(n) : QByteArray();
            qunsetenv(n);
        }
        // Runs after the clearing loop, which would otherwise wipe these values.
        for (const auto& [name, value] : set) qputenv(name.c_str(), QByteArray::fromStdString(value));
    }
    ~EnvironmentScope() {
        for (const auto& [name, value] : saved_) value.isNull() ? qunsetenv(name.c_str()) : qputenv(name.c_str(), value);
    }

private:
    std::map<std::string, QByteArray> saved_;
};
}  // namespace

TEST(AccessibilityBus, GtkThemeMayStartWhereADesktopOrThemeIsNamed) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        bool mayStart;
    };
    // Near misses matter here: an empty desktop name counts as none, and "-platformthemes" must
    // not pass as a prefix match although "-platformtheme=gtk3" does.
    const std::vector<Case> cases = {
        {{}, {}, false},
        {{}, {"-style", "fusion"}, false},
        {{{"XDG_CURRENT_DESKTOP", ""}}, {}, false},
        {{{"XDG_CURRENT_DESKTOP", "GNOME"}}, {}, true},
        {{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, {}, true},
        {{{"DESKTOP_SESSION", "xfce"}}, {}, true},
        {{{"GNOME_DESKTOP_SESSION_ID", "this-is-deprecated"}}, {}, true},
        {{{"QT_QPA_PLATFORMTHEME", "gtk3"}}, {}, true},
        {{}, {"-platformtheme", "gtk3"}, true},
        {{}, {"--platformtheme", "gtk3"}, true},
        {{}, {"-platformtheme=gtk3"}, true},
        {{}, {"-platformthemes"}, false},
    };
    for (const Case& c : cases) {
        // Ends with each pass, so one case's variables never reach the next.
        const EnvironmentScope scope(c.environment);
        std::vector<std::string> owned = {"overhead"};
        owned.insert(owned.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of owned, which must not grow or change from here
        // on. For {"-style", "fusion"} argv holds three entries, the program name first.
        for (std::string& a : owned) argv.push_back(a.data());
        std::string label;
        for (const auto& [name, value] : c.environment) label += name + "=" + value + " ";
        for (const std::string& a : c.arguments) label += a + " ";
        EXPECT_EQ(gtkThemeMayStart(int(argv.size()), argv.data()), c.mayStart) << label;
    }
}

TEST(AccessibilityBus, BridgeHeldBackOnlyWhereGtkMayStartAndNoBusAnswers) {
    // A bus that is not there: the question fails at once, as with no accessibility bus.
    const std::string noBus = "unix:path=/nonexistent/overhead-test-bus";
    // A writable array, because argv takes char* and a string literal does not convert to that.
    char program[] = "overhead";
    char* argv[] = {program};
    {
        const EnvironmentScope scope({{"DBUS_SESSION_BUS_ADDRESS", noBus}});
        // The bus fails here too, but no desktop or theme is named, so nothing is held back and
        // the variable stays unset.
        EXPECT_FALSE(holdBackGtkAccessibilityBridge(1, argv));
        EXPECT_FALSE(qEnvironmentVariableIsSet("NO_AT_BRIDGE"));
    }
    {
        const EnvironmentScope scope({{"DBUS_SESSION_BUS_ADDRESS", noBus}, {"XDG_CURRENT_DESKTOP", "GNOME"}});
        EXPECT_TRUE(holdBackGtkAccessibilityBridge(1, argv));
        EXPECT_EQ(qgetenv("NO_AT_BRIDGE"), "1");
        releaseGtkAccessibilityBridge();
        EXPECT_FALSE(qEnvironmentVariableIsSet("NO_AT_BRIDGE"));
    }
    {
        // Set by the user: left alone.
        const EnvironmentScope scope({{"DBUS_SESSION_BUS_ADDRESS", noBus}, {"XDG_CURRENT_DESKTOP", "GNOME"},
                                      {"NO_AT_BRIDGE", "0"}});
        // The value "0" differs from the "1" that holding back writes, so an overwrite would show
        // in the next check.
        EXPECT_FALSE(holdBackGtkAccessibilityBridge(1, argv));
        EXPECT_EQ(qgetenv("NO_AT_BRIDGE"), "0");
    }
}
