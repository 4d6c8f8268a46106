#pragma once
// Registers the device windows' segues and controllers with the storyboard.
void registerDeviceStoryboard();
