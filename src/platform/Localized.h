// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// Localised text by key; a key without an entry shows the key itself.
QString Localized(const char* key);
QString Localized(const QString& key);
// Loads the application's translations (once per process).
void installTranslations();
