<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message><source>Back</source><translation>Back</translation></message>
    <message><source>Next</source><translation>Next</translation></message>
    <message><source>Add Page</source><translation>Add Page</translation></message>
    <message><source>Save</source><translation>Save</translation></message>
    <message><source>Screenshot</source><translation>Screenshot</translation></message>
    <message><source>Screen Record</source><translation>Screen Record</translation></message>
    <message><source>Stop Screen Record</source><translation>Stop Screen Record</translation></message>
    <message><source>Do you want to clear the whiteboard screen?</source><translation>Do you want to clear the whiteboard screen?</translation></message>
    <message><source>Need Screen Recording Privacy</source><translation>This display does not allow screen capture, so the whiteboard cannot be recorded and desktop paint cannot take a picture of the screen. Drawing, pages and exports work as usual.</translation></message>
    <message><source>Page</source><translation>Page</translation></message>
    <message><source>Are you sure you want to delete selected page</source><translation>Are you sure you want to delete selected page</translation></message>
    <message><source>Output Format</source><translation>Output Format</translation></message>
    <message><source>Save All Pages As</source><translation>Save All Pages As</translation></message>
    <message><source>Save All Page(s) As</source><translation>Save All Page(s) As</translation></message>
    <message><source>Without saving</source><translation>Without saving</translation></message>
    <message><source>The pages could not be saved</source><translation>The pages could not be saved</translation></message>
    <message><source>ScreenSharing_Declined</source><translation>Screen sharing was declined, so the whiteboard is not recorded. Record asks again the next time.</translation></message>
    <message><source>ScreenCapture_OnlyBlack</source><translation>The screen capture gives only black pictures, so the recording shows nothing of the whiteboard. Stop the recording and check that the desktop lets this program capture the screen.</translation></message>
    <message><source>DesktopPaint_NoPicture</source><translation>The picture of the screen could not be taken, so the page stays a whiteboard.</translation></message>
    <message><source>The whiteboard pages of the last lesson were kept: restore them?</source><translation>The whiteboard pages of the last lesson were kept: restore them?</translation></message>
    <message><source>WBPages_KeptCount</source><translation>%1 page(s) were not exported when the program ended. Pages that are not restored are removed.</translation></message>
    <message><source>Restore</source><translation>Restore</translation></message>
    <message><source>Don't Restore</source><translation>Don't Restore</translation></message>
</context>
</TS>
