#pragma once
// Maps segue and controller identifiers ("Main_Segue",
// "AboutSettingStoryboard", ...) to the factories that build their windows.

#include <QString>
#include <functional>

class QWidget;

class Storyboard {
public:
    enum class Presentation {
        Window,  // a window of its own
        Sheet,   // a window-modal dialog over the sender's window
    };
    using Factory = std::function<QWidget*(QWidget* sender)>;

    static void registerSegue(const QString& identifier, Factory factory,
                              Presentation presentation = Presentation::Window);
    static void registerController(const QString& identifier, Factory factory);
    static bool hasSegue(const QString& identifier);
    // Builds the destination and shows it; returns it (nullptr for an unknown identifier).
    static QWidget* performSegue(const QString& identifier, QWidget* sender);
    static QWidget* instantiateController(const QString& identifier, QWidget* parent = nullptr);
};

