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
</context>
</TS>
