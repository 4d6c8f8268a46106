// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Registers the device windows' segues and controllers with the storyboard.
void registerDeviceStoryboard();
