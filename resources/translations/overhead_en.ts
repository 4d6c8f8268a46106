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
</context>
</TS>
