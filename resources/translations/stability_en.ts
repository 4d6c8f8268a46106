<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Localizable</name>
    <message><source>Snapshot_NotWritten</source><translation>The snapshot could not be saved.</translation></message>
</context>
</TS>
