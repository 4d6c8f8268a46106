// Notification handlers of the live view, the discovery hand-off at load,
// the top bar, tooltips, keyboard listener and the picture-in-picture road.
// The handlers below are registered while the view is shown; their work
// arrives with the device, format, zoom, freeze and connection handling.

#include <QApplication>
#include <QKeyEvent>

#include "app/GlobalVar.h"
#include "liveview/MainViewController.h"
#include "platform/Localized.h"
#include "platform/SysLog.h"
#include "ui_MainViewController.h"

// The handlers and the discovery hand-off live in MainViewController_Notifications.cpp
// and MainViewController_HandOff.cpp.

