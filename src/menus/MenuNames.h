// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names the design gives the menus of each picture. One class serves
// every member; the MenuTarget it is made with (MenuTarget::liveView() or
// MenuTarget::pane(n)) picks the member.

#include "menus/CameraToolbar.h"
#include "menus/DeviceMenu.h"
#include "menus/FocusMenu.h"
#include "menus/ListMenus.h"
#include "menus/ResolutionMenu.h"
#include "menus/SliderMenus.h"

using MenuLiveViewViewController = CameraToolbar;
using Menu1SSViewController = CameraToolbar;
using Menu2SSViewController = CameraToolbar;
using Menu3SSViewController = CameraToolbar;
using Menu4SSViewController = CameraToolbar;

using MenuVDevViewController = DeviceMenu;
using Menu1SS_Device = DeviceMenu;
using Menu2SS_Device = DeviceMenu;
using Menu3SS_Device = DeviceMenu;
using Menu4SS_Device = DeviceMenu;

using MenuVResViewController = ResolutionMenu;
using Menu1SS_Resolution = ResolutionMenu;
using Menu2SS_Resolution = ResolutionMenu;
using Menu3SS_Resolution = ResolutionMenu;
using Menu4SS_Resolution = ResolutionMenu;

// Brightness and backlight: SliderMenu with Property::Brightness or Property::Backlight.
using MenuVBrightnessViewController = SliderMenu;
using MenuVBacklightViewController = SliderMenu;
using Menu1SS_Brightness = SliderMenu;
using Menu2SS_Brightness = SliderMenu;
using Menu3SS_Brightness = SliderMenu;
using Menu4SS_Brightness = SliderMenu;
using Menu1SS_Backlight = SliderMenu;
using Menu2SS_Backlight = SliderMenu;
using Menu3SS_Backlight = SliderMenu;
using Menu4SS_Backlight = SliderMenu;

using MenuVLampViewController = LampMenu;
using Menu1SS_Lamp = LampMenu;
using Menu2SS_Lamp = LampMenu;
using Menu3SS_Lamp = LampMenu;
using Menu4SS_Lamp = LampMenu;

using MenuVFocusViewController = FocusMenu;
using Menu1SS_Focus = FocusMenu;
using Menu2SS_Focus = FocusMenu;
using Menu3SS_Focus = FocusMenu;
using Menu4SS_Focus = FocusMenu;

using MenuVRotateViewController = RotateMenu;
using Menu1SS_Rotate = RotateMenu;
using Menu2SS_Rotate = RotateMenu;
using Menu3SS_Rotate = RotateMenu;
using Menu4SS_Rotate = RotateMenu;

using MenuVZoomViewController = ZoomMenu;
