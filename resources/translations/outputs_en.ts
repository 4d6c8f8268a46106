<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message><source>Delete</source><translation>Delete</translation></message>
    <message><source>Properties</source><translation>Properties</translation></message>
    <message><source>Are you sure you want to delete selected file</source><translation>Are you sure you want to delete selected file</translation></message>
    <message><source>Are you sure you want to delete selected files</source><translation>Are you sure you want to delete selected files</translation></message>
    <message><source>%1 Info</source><translation>%1 Info</translation></message>
    <message><source>Name:</source><translation>Name:</translation></message>
    <message><source>Where:</source><translation>Where:</translation></message>
    <message><source>Size:</source><translation>Size:</translation></message>
    <message><source>Modified:</source><translation>Modified:</translation></message>
    <message><source>%1 bytes</source><translation>%1 bytes</translation></message>
</context>
</TS>
