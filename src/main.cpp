// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoryboardRegistry.h"
#include "app/Application.h"

// Hands control to ApplicationMain and returns its result as exit code.
int main(int argc, char** argv) { return ApplicationMain(argc, argv, registerApplicationStoryboard); }
