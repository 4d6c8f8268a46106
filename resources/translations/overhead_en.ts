<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Localizable</name>
    <message><source>App_Title</source><translation>Overhead</translation></message>
    <message><source>Menu_About</source><translation>About</translation></message>
    <message><source>Menu_Hide</source><translation>Hide</translation></message>
    <message><source>Menu_HideOthers</source><translation>Hide Others</translation></message>
    <message><source>Menu_ShowAll</source><translation>Show All</translation></message>
    <message><source>Menu_Quit</source><translation>Quit</translation></message>
    <message><source>Menu_View</source><translation>View</translation></message>
    <message><source>Menu_Window</source><translation>Window</translation></message>
    <message><source>Menu_Minimize</source><translation>Minimize</translation></message>
    <message><source>Menu_Zoom</source><translation>Zoom</translation></message>
    <message><source>Menu_BringAllToFront</source><translation>Bring All to Front</translation></message>
    <message><source>Menu_FullScreen</source><translation>Full Screen</translation></message>
    <message><source>Menu_Help</source><translation>Help</translation></message>
    <message><source>OK</source><translation>OK</translation></message>
    <message><source>Cancel</source><translation>Cancel</translation></message>
    <message><source>Login</source><translation>Login</translation></message>
    <message><source>User Name</source><translation>User Name</translation></message>
    <message><source>Password</source><translation>Password</translation></message>
    <message><source>Error</source><translation>Error</translation></message>
    <message><source>Connection error, please check again the username and password</source><translation>Connection error, please check again the username and password</translation></message>
    <message><source>The default username password is</source><translation>The default user name is admin; the default password is given in the camera's manual.</translation></message>
    <message><source>Please update the password on the Web Setting Page.</source><translation>Please update the password on the Web Setting Page.</translation></message>
    <message><source>If you have any issues while connecting to the device, please reach out to the support team for assistance.</source><translation>If you have any issues while connecting to the device, please reach out to the support team for assistance.</translation></message>
    <message><source>It looks like you are having trouble connecting to the device.</source><translation>It looks like you are having trouble connecting to the device.</translation></message>
    <message><source>To proceed, you need to enter a password.</source><translation>To proceed, you need to enter a password.</translation></message>
    <message><source>Please follow these steps:</source><translation>Please follow these steps:</translation></message>
    <message><source>1.Go to Settings</source><translation>1. Go to Settings</translation></message>
    <message><source>2.Uncheck Wi-Fi Auto Connection</source><translation>2. Uncheck Wi-Fi Auto Connection</translation></message>
    <message><source>3.Enter your username and password to connect</source><translation>3. Enter your username and password to connect</translation></message>
    <message><source>If you continue to experience difficulties, please contact the support team for further assistance.</source><translation>If you continue to experience difficulties, please contact the support team for further assistance.</translation></message>
    <message><source>Please input password</source><translation>Please input password</translation></message>
    <message><source>Select Connection</source><translation>Select Connection</translation></message>
    <message><source>Connection_USB</source><translation>USB</translation></message>
    <message><source>Connection_WiFiAP</source><translation>Wi-Fi AP</translation></message>
    <message><source>Connection_WiFiSTA</source><translation>Wi-Fi STA</translation></message>
    <message><source>Export Your Stop Motion</source><translation>Export Your Stop Motion</translation></message>
    <message><source>Please set the framerate per second to export your video file.</source><translation>Please set the framerate per second to export your video file.</translation></message>
    <message><source>FPS</source><translation>FPS</translation></message>
    <message><source>Export</source><translation>Export</translation></message>
    <message><source>Processing</source><translation>Processing</translation></message>
    <message><source>None</source><translation>None</translation></message>
    <message><source>Horizontal</source><translation>Horizontal</translation></message>
    <message><source>Vertical</source><translation>Vertical</translation></message>
    <message><source>3x3</source><translation>3x3</translation></message>
    <message><source>4x4</source><translation>4x4</translation></message>
    <message><source>8x8</source><translation>8x8</translation></message>
    <message><source>16x16</source><translation>16x16</translation></message>
    <message><source>32x32</source><translation>32x32</translation></message>
    <message><source>Smooth Pen</source><translation>Smooth Pen</translation></message>
    <message><source>Highlighter Pen</source><translation>Highlighter Pen</translation></message>
    <message><source>Disappearing Ink</source><translation>Disappearing Ink</translation></message>
    <message><source>3 Seconds</source><translation>3 Seconds</translation></message>
    <message><source>5 Seconds</source><translation>5 Seconds</translation></message>
    <message><source>10 Seconds</source><translation>10 Seconds</translation></message>
    <message><source>20 Seconds</source><translation>20 Seconds</translation></message>
    <message><source>Eraser Size</source><translation>Eraser Size</translation></message>
    <message><source>Thickness</source><translation>Thickness</translation></message>
    <message><source>Browse</source><translation>Browse</translation></message>
    <message><source>Open</source><translation>Open</translation></message>
    <message><source>Snapshot</source><translation>Snapshot</translation></message>
    <message><source>Record</source><translation>Record</translation></message>
    <message><source>Stop Motion</source><translation>Stop Motion</translation></message>
    <message><source>Live View</source><translation>Live View</translation></message>
    <message><source>Split Screen</source><translation>Split Screen</translation></message>
    <message><source>Whiteboard</source><translation>Whiteboard</translation></message>
    <message><source>Settings</source><translation>Settings</translation></message>
    <message><source>Detecting_Devices</source><translation>Detecting Devices</translation></message>
    <message><source>Detecting_Devices_Description_USB</source><translation>Please connect a supported document camera to a USB port of this computer.</translation></message>
    <message><source>Close</source><translation>Close</translation></message>
    <message><source>Connect</source><translation>Connect</translation></message>
    <message><source>SSID</source><translation>SSID</translation></message>
    <message><source>IP</source><translation>IP</translation></message>
    <message><source>LiveView</source><translation>Live View</translation></message>
    <message><source>Tooltip_LiveView</source><translation>Live view</translation></message>
    <message><source>Tooltip_SplitScreen</source><translation>Split screen</translation></message>
    <message><source>Tooltip_Whiteboard</source><translation>Whiteboard</translation></message>
    <message><source>Tooltip_Settings</source><translation>Settings</translation></message>
    <message><source>Tooltip_PIP</source><translation>Picture in picture</translation></message>
    <message><source>Tooltip_Mark</source><translation>Mask</translation></message>
    <message><source>Tooltip_Spotlight</source><translation>Spotlight</translation></message>
    <message><source>Tooltip_Spotlight_Circle</source><translation>Circle spotlight</translation></message>
    <message><source>Tooltip_Spotlight_Rectangle</source><translation>Rectangle spotlight</translation></message>
    <message><source>Tooltip_AdujstBlackMask</source><translation>Black mask</translation></message>
    <message><source>Tooltip_AdjustTransparentMask</source><translation>Transparent mask</translation></message>
    <message><source>Tooltip_AdjustScaling</source><translation>Drag to resize</translation></message>
    <message><source>Tooltip_AdjustCancel</source><translation>Close</translation></message>
    <message><source>Tooltip_GridLines</source><translation>Grid lines</translation></message>
    <message><source>Tooltip_Select</source><translation>Select</translation></message>
    <message><source>Tooltip_Move</source><translation>Move</translation></message>
    <message><source>Tooltip_Shape</source><translation>Shapes</translation></message>
    <message><source>Tooltip_Shape_SquareLine</source><translation>Rectangle outline</translation></message>
    <message><source>Tooltip_Shape_Square</source><translation>Filled rectangle</translation></message>
    <message><source>Tooltip_Shape_RoundLine</source><translation>Ellipse outline</translation></message>
    <message><source>Tooltip_Shape_Round</source><translation>Filled ellipse</translation></message>
    <message><source>Tooltip_Shape_TriangleLine</source><translation>Triangle outline</translation></message>
    <message><source>Tooltip_Shape_Triangle</source><translation>Filled triangle</translation></message>
    <message><source>Tooltip_Shape_Line</source><translation>Line</translation></message>
    <message><source>Tooltip_Shape_DottedLine</source><translation>Dotted line</translation></message>
    <message><source>Tooltip_Shape_SingleArrow</source><translation>Arrow</translation></message>
    <message><source>Tooltip_Shape_DoubleArrow</source><translation>Double arrow</translation></message>
    <message><source>Tooltip_Pen</source><translation>Pen</translation></message>
    <message><source>Tooltip_Pen_SmoothPen</source><translation>Smooth pen</translation></message>
    <message><source>Tooltip_Pen_HighlighterPen</source><translation>Highlighter</translation></message>
    <message><source>Tooltip_Pen_DisappearingInk</source><translation>Disappearing ink</translation></message>
    <message><source>Tooltip_Eraser</source><translation>Eraser</translation></message>
    <message><source>Tooltip_LineOption</source><translation>Line width</translation></message>
    <message><source>Tooltip_ColorOption</source><translation>Colour</translation></message>
    <message><source>Tooltip_Text</source><translation>Text</translation></message>
    <message><source>Tooltip_ClearAll</source><translation>Clear all</translation></message>
    <message><source>Tooltip_Output</source><translation>Output folder</translation></message>
    <message><source>Tooltip_Open</source><translation>Open the output folder</translation></message>
    <message><source>Tooltip_Snapshot</source><translation>Snapshot</translation></message>
    <message><source>Tooltip_Menu_LiveView</source><translation>Camera menu</translation></message>
    <message><source>Capture</source><translation>Capture</translation></message>
    <message><source>Device</source><translation>Device</translation></message>
    <message><source>Connection Error!</source><translation>Connection Error!</translation></message>
    <message><source>Keyring_NotAvailable</source><translation>The password cannot be remembered.</translation></message>
    <message><source>Keyring_NotAvailable_Info</source><translation>No keyring (Secret Service) is running on this desktop, so passwords are not remembered: you will be asked for this camera's password at its next connection.</translation></message>
    <message><source>Stream_NoVideo</source><translation>The camera's stream carries no picture.</translation></message>
    <message><source>Camera_NoAnswer</source><translation>The camera did not answer. Check that it is switched on and connected to the same network as this computer.</translation></message>
    <message><source>Camera_Refused</source><translation>The camera refused the connection. It may still be starting up, or another program may be using it; wait a moment and try again.</translation></message>
    <message><source>Camera_NoPicture</source><translation>The camera answered, but did not send its picture. Switch it off and on again, then try again.</translation></message>
    <message><source>Camera_StreamStopped</source><translation>The camera's picture stopped.</translation></message>
    <message><source>Camera_StreamStopped_Info</source><translation>The camera was switched off, left the network, or stopped sending. Search for it again to reconnect.</translation></message>
    <message><source>Search Again</source><translation>Search Again</translation></message>
    <message><source>Name_DeviceConnect</source><translation>Camera connected</translation></message>
    <message><source>Name_DeviceDisconnect</source><translation>No camera connected</translation></message>
    <message><source>Name_SidePanel_Hide</source><translation>Hide the tool panel</translation></message>
    <message><source>Name_SidePanel_Show</source><translation>Show the tool panel</translation></message>
    <message><source>Name_Mask_Black</source><translation>Black mask</translation></message>
    <message><source>Name_Mask_Transparent</source><translation>See-through mask</translation></message>
    <message><source>Name_GridLines_None</source><translation>No grid lines</translation></message>
    <message><source>Name_GridLines_Horizontal</source><translation>Horizontal lines</translation></message>
    <message><source>Name_GridLines_Vertical</source><translation>Vertical lines</translation></message>
    <message><source>Name_GridLines_3x3</source><translation>Grid of 3 by 3</translation></message>
    <message><source>Name_GridLines_4x4</source><translation>Grid of 4 by 4</translation></message>
    <message><source>Name_GridLines_8x8</source><translation>Grid of 8 by 8</translation></message>
    <message><source>Name_GridLines_16x16</source><translation>Grid of 16 by 16</translation></message>
    <message><source>Name_GridLines_32x32</source><translation>Grid of 32 by 32</translation></message>
    <message><source>Name_Functions_Snapshot</source><translation>Snapshot tools</translation></message>
    <message><source>Name_Functions_Record</source><translation>Recording tools</translation></message>
    <message><source>Name_Functions_StopMotion</source><translation>Stop motion tools</translation></message>
    <message><source>Name_Functions_Expand</source><translation>Show or hide the snapshot, recording and stop motion tools</translation></message>
    <message><source>Name_StopMotion_Exit</source><translation>Leave stop motion</translation></message>
    <message><source>Name_StopRecord</source><translation>Stop recording</translation></message>
    <message><source>Name_ScreenRecord</source><translation>Record the screen</translation></message>
    <message><source>Name_Shuffle</source><translation>Change the layout of the panes</translation></message>
    <message><source>Name_PageList_Left</source><translation>Earlier pages</translation></message>
    <message><source>Name_PageList_Right</source><translation>Later pages</translation></message>
    <message><source>Name_AddPage</source><translation>Add a page</translation></message>
    <message><source>Name_Paint</source><translation>Paint: page colour or the desktop</translation></message>
    <message><source>Name_Paint_Whiteboard</source><translation>Paint on the whiteboard</translation></message>
    <message><source>Name_Paint_Desktop</source><translation>Paint on the desktop</translation></message>
    <message><source>Name_PageColor_Yellow</source><translation>Yellow page</translation></message>
    <message><source>Name_PageColor_Green</source><translation>Green page</translation></message>
    <message><source>Name_PageColor_Red</source><translation>Red page</translation></message>
    <message><source>Name_PageColor_LightBrown</source><translation>Light brown page</translation></message>
    <message><source>Name_PageColor_Black</source><translation>Black page</translation></message>
    <message><source>Name_PageColor_White</source><translation>White page</translation></message>
    <message><source>Name_PageColor_Blue</source><translation>Blue page</translation></message>
    <message><source>Name_PageColor_Pattern</source><translation>Patterned page</translation></message>
    <message><source>Name_PageColor_Orange</source><translation>Orange page</translation></message>
    <message><source>Name_PageColor_Gray</source><translation>Grey page</translation></message>
    <message><source>Name_Page_Delete</source><translation>Delete the page</translation></message>
    <message><source>Name_Page_MoveUp</source><translation>Move the page up</translation></message>
    <message><source>Name_Page_MoveDown</source><translation>Move the page down</translation></message>
    <message><source>Name_OutputFiles_Show</source><translation>Show the output files</translation></message>
    <message><source>Name_OutputFiles_Hide</source><translation>Hide the output files</translation></message>
    <message><source>Name_SelectAll</source><translation>Select all</translation></message>
    <message><source>Settings_Reset</source><translation>Your settings could not be read, so Overhead starts with the factory settings.</translation></message>
    <message><source>Settings_ResetKeptAs</source><translation>Your old settings file is kept here:
%1</translation></message>
    <message><source>Output_FolderMissing</source><translation>The output folder %1 is missing.</translation></message>
    <message><source>Output_FolderIsFile</source><translation>The output folder %1 is a file, not a folder.</translation></message>
    <message><source>Output_FolderNotWritable</source><translation>The output folder %1 cannot be written.</translation></message>
    <message><source>Output_FolderUnusable</source><translation>The output folder %1 cannot be opened.</translation></message>
    <message><source>Output_FolderNowUsed</source><translation>Snapshots and recordings are saved in %1 instead, until that folder is back or another one is chosen in the settings.</translation></message>
</context>
</TS>
