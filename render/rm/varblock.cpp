/*
 * Gives the scene-bound variables and advertising slots their single, static storage.
 */
#include "render/rm/varblock.h"

RMVariableBlock RM_vars;
RMAdSlots RM_rmad;
