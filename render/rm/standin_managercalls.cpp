/*
 * Answers the trophy display query with a constant 0.
 */
#include "render/rm/standin_managercalls.h"

#include "platform/asynchloader.h"
#include "match/core/servicelog.h"


int RMTROPHY_isDisplayed() { return 0; }

