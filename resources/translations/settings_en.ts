<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Localizable</name>
    <message><source>General</source><translation>General</translation></message>
    <message><source>PIP</source><translation>PIP</translation></message>
    <message><source>Recording</source><translation>Recording</translation></message>
    <message><source>Export Log</source><translation>Export Log</translation></message>
    <message><source>About</source><translation>About</translation></message>
    <message><source>Default</source><translation>Default</translation></message>
    <message><source>File Saving Location</source><translation>File Saving Location</translation></message>
    <message><source>Show Tooltip</source><translation>Show Tooltip</translation></message>
    <message><source>Enable PTZ View</source><translation>Enable PTZ View</translation></message>
    <message><source>Device Manager</source><translation>Device Manager</translation></message>
    <message><source>Wi-Fi Auto Connection</source><translation>Wi-Fi Auto Connection</translation></message>
    <message><source>Device Name</source><translation>Device Name</translation></message>
    <message><source>Status</source><translation>Status</translation></message>
    <message><source>Connected</source><translation>Connected</translation></message>
    <message><source>Device ID</source><translation>Device ID</translation></message>
    <message><source>Serial Number</source><translation>Serial Number</translation></message>
    <message><source>Resolution</source><translation>Resolution</translation></message>
    <message><source>Firmware Version</source><translation>Firmware Version</translation></message>
    <message><source>Power Line Frequency</source><translation>Power Line Frequency</translation></message>
    <message><source>No merge</source><translation>No merge</translation></message>
    <message><source>Merge</source><translation>Merge</translation></message>
    <message><source>Main Camera</source><translation>Main Camera</translation></message>
    <message><source>Enable log recording to file</source><translation>Enable log recording to file</translation></message>
    <message><source>Size</source><translation>Size</translation></message>
    <message><source>Output Format</source><translation>Output Format</translation></message>
    <message><source>Quality</source><translation>Quality</translation></message>
    <message><source>Video Quality</source><translation>Video Quality</translation></message>
    <message><source>Capture with annotations</source><translation>Capture with annotations</translation></message>
    <message><source>Capture without annotations</source><translation>Capture without annotations</translation></message>
    <message><source>File Name Settings</source><translation>File Name Settings</translation></message>
    <message><source>Prefix</source><translation>Prefix</translation></message>
    <message><source>Named By</source><translation>Named By</translation></message>
    <message><source>Enable Microphone</source><translation>Enable Microphone</translation></message>
    <message><source>Camera Without Sound</source><translation>This camera sends no sound: its recordings have no sound track.</translation></message>
</context>
</TS>
