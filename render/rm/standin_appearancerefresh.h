// The render manager's request that the next frame rebuild the looks of all
// 25 figures before drawing.
//
// Stand-in until the render manager's frame is built: the request is only
// counted (RM_appearanceRefreshRequests, for tests); its first call is
// noted in the shared stand-in log.
#pragma once

void RM_requestAppearanceRefresh();
int RM_appearanceRefreshRequests();
