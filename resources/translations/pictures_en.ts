<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Localizable</name>
    <message><source>Picture_CannotOpen</source><translation>The picture cannot be opened.</translation></message>
    <message><source>Picture_TooLarge</source><translation>It has more pixels than Overhead can open (at most 33 million).</translation></message>
    <message><source>Picture_Folder</source><translation>It is a folder, not a picture file.</translation></message>
    <message><source>Picture_Unreadable</source><translation>The file is not a picture Overhead can read, or it is damaged.</translation></message>
</context>
</TS>
