#include <gtest/gtest.h>

#include <QLabel>

#include "LiveViewTestWindow.h"
#include "app/BarButton.h"
#include "app/ImageProvider.h"

// No tool button of the live view is a blank square: each shows a named
// image (the grid choices are titled buttons instead).
TEST(LiveViewButtonImages, EveryToolButtonShowsAnImage) {
    LiveViewTestWindow w;
    ASSERT_TRUE(w.vc);
    int checked = 0;
    for (BarButton* b : w.vc->findChildren<BarButton*>()) {
        if (b->objectName().startsWith("Button_LSide_GridLines_")) {
            EXPECT_FALSE(b->title().isEmpty()) << b->objectName().toStdString();
            continue;
        }
        SCOPED_TRACE(b->objectName().toStdString());
        const QString name = b->property("imageName").toString();
        EXPECT_TRUE(hasNamedImage(name) || hasNamedImage(name + "_Normal")) << name.toStdString();
        EXPECT_FALSE(b->defaultImage().isNull());
        ++checked;
    }
    EXPECT_GT(checked, 50);
    // The connection icon follows the connection type.
    gv().setNConnectionType(ConnectionType_USB);
    w.vc->display_LSide_DeviceConnect();
    EXPECT_EQ(w.outlet<QLabel>("ImageView_DeviceConnect")->property("imageName").toString(), "Link_USB");
    EXPECT_FALSE(w.outlet<QLabel>("ImageView_DeviceConnect")->pixmap().isNull());
}
