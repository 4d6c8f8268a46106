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
    <message><source>Attention</source><translation>Attention</translation></message>
    <message><source>Insert Frame</source><translation>Insert Frame</translation></message>
    <message><source>Replace Frame</source><translation>Replace Frame</translation></message>
    <message><source>Insert</source><translation>Insert</translation></message>
    <message><source>Replace</source><translation>Replace</translation></message>
    <message><source>Delete Frame</source><translation>Delete Frame</translation></message>
    <message><source>Duplicate Frame</source><translation>Duplicate Frame</translation></message>
    <message><source>Clear All</source><translation>Clear All</translation></message>
    <message><source>Save</source><translation>Save</translation></message>
    <message><source>Save All</source><translation>Save All</translation></message>
    <message><source>No picture could be taken from the camera.</source><translation>No picture could be taken from the camera.</translation></message>
    <message><source>Reminding!</source><translation>Reminding!</translation></message>
    <message><source>Your stop motion video has been saved and all images will be deleted.</source><translation>Your stop motion video has been saved and all images will be deleted.</translation></message>
    <message><source>Press OK to continue.</source><translation>Press OK to continue.</translation></message>
    <message><source>Press Cancel to keep all images.</source><translation>Press Cancel to keep all images.</translation></message>
    <message><source>The stop motion video could not be saved.</source><translation>The stop motion video could not be saved.</translation></message>
    <message><source>The stop motion video has been saved without some images.</source><translation>The stop motion video has been saved without some images.</translation></message>
    <message><source>All images have been kept.</source><translation>All images have been kept.</translation></message>
    <message><source>%1 of %2 images could not be read; the video at %3 lacks them.</source><translation>%1 of %2 images could not be read; the video at %3 lacks them.</translation></message>
    <message><source>Snapshot_NotWritten</source><translation>The snapshot could not be saved.</translation></message>
    <message><source>Output_NoApplication</source><translation>No application on this computer opens these files:</translation></message>
    <message><source>Output_NoFileManager</source><translation>No file manager on this computer opens the output folder:</translation></message>
    <message><source>Snapshot_KeptInTemp</source><translation>It could not be written into the output folder, so it is kept here until the folder can take it again:
%1</translation></message>
    <message><source>Snapshot_KeptSaved</source><translation>Snapshots that the output folder could not take before are now saved in it:</translation></message>
    <message><source>Output_KeptInTempRow</source><translation>%1 (kept in Temp)</translation></message>
    <message><source>Output_KeptInTempTip</source><translation>The output folder could not take this file. It is kept here:
%1</translation></message>
    <message><source>Output_SaveKeptAs</source><translation>Save As…</translation></message>
    <message><source>Output_KeptNotSaved</source><translation>The file could not be saved there.</translation></message>
</context>
</TS>
