<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Localizable</name>
    <message><source>Snapshot_NoPicture</source><translation>The snapshot could not be taken: the camera sent no picture.</translation></message>
    <message><source>Snapshot_NoPictureInPicture</source><translation>The snapshot could not be taken: the picture-in-picture camera sent no picture.</translation></message>
    <message><source>Recording_CannotStart</source><translation>The recording could not be started.</translation></message>
    <message><source>Recording_StoppedByFailure</source><translation>The recording stopped: the movie could not be written further. What was recorded so far is here:</translation></message>
    <message><source>Recording_EndedWithCamera</source><translation>The recording ended: the camera stopped sending pictures. What was recorded is here:</translation></message>
    <message><source>Recording_PicturesLeftOut</source><translation>%1 of the %2 pictures were left out: the computer was too busy to record them all.</translation></message>
    <message><source>Recording_KeptInTemp</source><translation>The recording could not be saved in the output folder. It is kept here, and the next start tries again:</translation></message>
    <message><source>Recording_Finishing</source><translation>Finishing the movie…</translation></message>
    <message><source>Recording_SavedAfterCrash</source><translation>A recording that was still running when the program last ended has been saved:</translation></message>
    <message><source>Recording_FallingBehind</source><translation>The computer cannot keep up: pictures are left out of the recording.</translation></message>
    <message><source>Recording_LacksPictures</source><translation>The recording is saved, but the movie lacks some of its pictures:</translation></message>
</context>
</TS>
