// The figures' hair colours: which hair page each figure's heads wear.
//
// The heads draw their hair and brows from the texture "hr01" (cell 0 the
// hair colour, docs/formats/figure.md). The hair colours' pages come once
// for all figures, with the first figure's scene object (page set "hc",
// pages "hc00".."hc12"); binding puts the page of the record's
// nHairColourID over "hr01" on every model of the figure's object. A
// colour outside the pages, or before the pages have come, leaves the
// heads' own page. Main thread only; binding happens at a figure's init,
// after an appearance refresh and when the record's colour changes (or the
// pages had not come), never per frame otherwise.
#pragma once

#include <cstdint>

#include "render/rm/varblock.h"

struct SGRObject;

constexpr uint32_t RMPLAYER_HAIR_TEXTURE = 0x68723031;  // "hr01"

// The code of hair colour c's page, "hcCC"; 0 outside 0..99.
uint32_t RMPLAYER_hairPageCode(int colour);
// Puts the page of the record's hair colour over the object's "hr01" (the
// pages from `pages`, the object holding the set "hc"; null: the figure's
// own object, then figure 0's). True when a page was bound.
bool RMPLAYER_applyHair(SGRObject* object, const RMPlayerRecord& record, int figure,
                        const SGRObject* pages = nullptr);
// Binds again when the record's colour changed since it was bound, or the
// pages had not come then.
void RMPLAYER_refreshHair(SGRObject* object, const RMPlayerRecord& record, int figure);
// Binds every figure's hair on its model (null models skipped).
void RMPLAYER_applyHairs(SGRObject* const* models);
// Forgets what every figure wears (a new scene binds afresh).
void RMPLAYER_resetHair();
