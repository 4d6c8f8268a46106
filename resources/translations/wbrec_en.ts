<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message><source>Recording_WriteFailed</source><translation>The recording stopped because the movie could not be written. What was recorded so far is kept.</translation></message>
    <message><source>DesktopPaint_NoPicture</source><translation>The picture of the screen could not be taken, so the page stays a whiteboard.</translation></message>
</context>
</TS>
