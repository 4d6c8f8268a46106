// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line: --help and --version are answered before any window or
// display is needed; any other option or argument ends the start with exit
// status 2. Qt's own options (-platform, -style, ...) are the application
// object's, which takes them out before the check.

#include <QString>
#include <QStringList>
#include <optional>

// The exit status when `arguments` (the program's name first) ask for the
// help or the version, both printed on standard output; otherwise nothing.
std::optional<int> answerHelpOrVersion(const QStringList& arguments);
// The exit status, 2, with the reason on standard error, when `arguments`
// hold an option or argument the program does not take; otherwise nothing.
std::optional<int> refuseUnknownArguments(const QStringList& arguments);
