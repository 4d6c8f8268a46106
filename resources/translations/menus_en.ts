<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Localizable</name>
    <message><source>Open</source><translation>Open</translation></message>
    <message><source>Resolution</source><translation>Resolution</translation></message>
    <message><source>Brightness</source><translation>Brightness</translation></message>
    <message><source>Backlight</source><translation>Backlight</translation></message>
    <message><source>Lamp</source><translation>Lamp</translation></message>
    <message><source>1:1</source><translation>1:1</translation></message>
    <message><source>Fit</source><translation>Fit</translation></message>
    <message><source>Focus</source><translation>Focus</translation></message>
    <message><source>Freeze Video</source><translation>Freeze Video</translation></message>
    <message><source>Zoom</source><translation>Zoom</translation></message>
    <message><source>Zoom In</source><translation>Zoom In</translation></message>
    <message><source>Zoom Out</source><translation>Zoom Out</translation></message>
    <message><source>Rotate</source><translation>Rotate</translation></message>
    <message><source>Tooltip_Device</source><translation>Choose the camera</translation></message>
    <message><source>Tooltip_Resolution</source><translation>Picture size</translation></message>
    <message><source>Tooltip_Brightness</source><translation>Brightness</translation></message>
    <message><source>Tooltip_Backlight</source><translation>Backlight compensation</translation></message>
    <message><source>Tooltip_Lamp</source><translation>Camera lamp</translation></message>
    <message><source>Tooltip_1by1</source><translation>Show the picture at its own size</translation></message>
    <message><source>Tooltip_Fit</source><translation>Fit the picture to the window</translation></message>
    <message><source>Tooltip_Focus</source><translation>Focus now</translation></message>
    <message><source>Tooltip_Freeze</source><translation>Freeze the picture</translation></message>
    <message><source>Tooltip_Zoom</source><translation>Camera zoom</translation></message>
    <message><source>Tooltip_ZoomIn</source><translation>Zoom in</translation></message>
    <message><source>Tooltip_ZoomOut</source><translation>Zoom out</translation></message>
    <message><source>Tooltip_Rotate</source><translation>Rotate, flip or mirror</translation></message>
    <message><source>Select device</source><translation>Select device</translation></message>
    <message><source>Power Line Frequency</source><translation>Power Line Frequency</translation></message>
    <message><source>Default</source><translation>Default</translation></message>
    <message><source>OFF</source><translation>Off</translation></message>
    <message><source>Level 1</source><translation>Level 1</translation></message>
    <message><source>Level 2</source><translation>Level 2</translation></message>
    <message><source>Level 3</source><translation>Level 3</translation></message>
    <message><source>0°</source><translation>0°</translation></message>
    <message><source>90°</source><translation>90°</translation></message>
    <message><source>180°</source><translation>180°</translation></message>
    <message><source>270°</source><translation>270°</translation></message>
    <message><source>Flip</source><translation>Flip</translation></message>
    <message><source>Mirror</source><translation>Mirror</translation></message>
    <message><source>Auto Focus</source><translation>Auto Focus</translation></message>
    <message><source>Resolution_NotDelivered</source><translation>The camera does not send the chosen resolution.</translation></message>
    <message><source>Resolution_NotDeliveredAtStart</source><translation>The camera does not send the resolution the live view asked for.</translation></message>
    <message><source>Resolution_Chosen</source><translation>Chosen: %1 x %2.</translation></message>
    <message><source>Resolution_AskedAtStart</source><translation>At the start the live view asked the camera for %1 x %2.</translation></message>
    <message><source>Resolution_UsesAgain</source><translation>The camera sends %1 x %2, so the live view uses %1 x %2 again.</translation></message>
    <message><source>Resolution_Uses</source><translation>The camera sends %1 x %2, so the live view now uses %1 x %2.</translation></message>
    <message><source>Camera_NoUsableFormat</source><translation>The camera sends no picture this program can show.</translation></message>
    <message><source>Camera_NoUsableFormat_Info</source><translation>%1 offers none of the picture formats the live view reads (Motion-JPEG, YUYV, UYVY, NV12). Choose another camera.</translation></message>
    <message><source>Resolution_ShownAsSent</source><translation>The camera sends %1 x %2, which is shown as it comes.</translation></message>
</context>
</TS>
