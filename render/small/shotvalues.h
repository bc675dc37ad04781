// The four values of the current camera shot, which the camera copies into
// its state when a shot starts and reads in every camera style. The shot
// start (camera file entries, presentation scripts) sets them.
//
// They start as -15000.0, 5000.0, 100.0 and 0.6 and keep their last set
// values from then on, across matches: the camera takes them only when a
// shot starts, and every shot start sets them first.
#pragma once

void RM_setCameraShotParam0(float value);
void RM_setCameraShotParam1(float value);
void RM_setCameraShotParam2(float value);
void RM_setCameraShotParam3(float value);
float RM_getCameraShotParam0();
float RM_getCameraShotParam1();
float RM_getCameraShotParam2();
float RM_getCameraShotParam3();
