<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Localizable</name>
    <message><source>Show Drawing</source><translation>Show Drawing</translation></message>
    <message><source>Pane_CameraLost</source><translation>The camera stopped sending pictures. Choose a camera for this pane again.</translation></message>
</context>
</TS>
