// The render manager's 2-D safe area: the part of the screen that the head-up
// display, the indicators, the director's ticker and the scene renderer's
// safe-frame outline keep within.
//
// RM_setSafeArea sets {20, 20, screen width - 40, screen height - 40} from
// the scene renderer's screen (640 x 480 unless changed); the render
// manager's start-up and match entry call it, and the shell again when the
// display changes. RM_getSafeArea returns the record (left, top, width,
// height), which holds the 640 x 480 area until the first set.
//
// It lies in the scene renderer's library, whose safe frame reads it.
#pragma once

void RM_setSafeArea();
const float* RM_getSafeArea();
// Sets made so far (tests).
int RM_safeAreaSets();
