// The render manager's sub-module functions that scene images bind by name
// (render/rm/symbols.inc): the flags, trophy,
// indicators, soft shadows, grass, rain, stadium,
// pitch, corner flags, clock, pitch lines, television and transition
// textures, ball shadow, on-field drawing and the camera operator.
//
// Stand-in until each sub-module is built: every function only counts its
// call in the stand-in log (shell/standin_log.h) and does nothing else, but
// the ball shadow's, which lights the ball (the light manager's record at
// the ball's place, scale 0.76) and casts no shadow yet.
// The scene renderer calls them as function(scene object, argument).
#pragma once

#include "render/rm/symboltable.h"

void RMFLAG_init(SGRObject* object, void* argument);
void RMFLAG_render(SGRObject* object, void* argument);
void RMTROPHY_init(SGRObject* object, void* argument);
void RMTROPHY_render(SGRObject* object, void* argument);
void RMINDICATOR_init(SGRObject* object, void* argument);
void RMINDICATOR_render(SGRObject* object, void* argument);
void RMINDICATOR_purge(SGRObject* object, void* argument);
void RMSOFTSHADOW_init(SGRObject* object, void* argument);
void RMSOFTSHADOW_render(SGRObject* object, void* argument);
void RMSOFTSHADOW_purge(SGRObject* object, void* argument);
void RMGRASS_init(SGRObject* object, void* argument);
void RMGRASS_render(SGRObject* object, void* argument);
void RMGRASS_purge(SGRObject* object, void* argument);
void RMRAIN_init(SGRObject* object, void* argument);
void RMRAIN_render(SGRObject* object, void* argument);
void RMRAIN_purge(SGRObject* object, void* argument);
void RMCORNER_init(SGRObject* object, void* argument);
void RMCORNER_render(SGRObject* object, void* argument);
void RMCLOCK_init(SGRObject* object, void* argument);
void RMCLOCK_render(SGRObject* object, void* argument);
void RMLINE_init(SGRObject* object, void* argument);
void RMLINE_render(SGRObject* object, void* argument);
void RMTV_Init_Textures(SGRObject* object, void* argument);
void RMTransitions_Init_Textures(SGRObject* object, void* argument);
void RMBALLSHADOW_render(SGRObject* object, void* argument);
void RMDRAWONFIELD_init(SGRObject* object, void* argument);
void RMDRAWONFIELD_cleanup(SGRObject* object, void* argument);
void RMINDICATORONFIELD_init(SGRObject* object, void* argument);
void RMINDICATORONFIELD_render(SGRObject* object, void* argument);
void RMCAMERAOP_setForPitch(SGRObject* object, void* argument);
void RMCAMERAOP_resetToDefault(SGRObject* object, void* argument);

// The advertising boards the stadium starts, advances each frame and purges
// (render/rm/stadium.h): nothing yet but a note in the stand-in log.
void RM_startAdBoards();
void RM_advanceAdBoards();
void RM_purgeAdBoards();
