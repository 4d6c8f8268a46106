// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The user's private application folder (stands in for the sandbox's shared
// public folder): $XDG_DATA_HOME/Overhead.
QString sharedPublicFolder();
// The user's Documents folder.
QString documentsFolder();
// Folder of the user defaults file: $XDG_CONFIG_HOME/Overhead.
QString userConfigFolder();
