// The figures' kits: which kit page each figure wears.
//
// Every figure's scene object loads the kit pages of the kit records it may
// wear, one page set a record, named "kt" and the record's index (the
// match scene: home players kt0 and kt1, away players kt2 and kt3, the
// officials kt4). A page file holds one kit id's pages, dry or wet by the
// record's nDryWet, one a kit type, coded "kt" and the type in two digits
// (docs/formats/figure.md); a wet switch reloads the sets and the bound
// pages follow their sets' rebuilt pages. The
// figure's bodies draw their kit from the texture "tp01", whose cells the
// parts address; binding a kit puts the page of the figure's kit record
// (its index in the figure record, its type in the kit record) over
// "tp01" on every model of the object.
//
// A plain kit (types 10 and 11: the team has no row) has no page: the
// bodies' own page, the plain kit, stays. A page or page set the object
// lacks leaves the kit as it is; a page file that came without the page of
// the kit's type is told by one alert line a kit page, however many
// figures wear it (a missing file by the loader). Main thread only; binding happens at a figure's init, when the
// scene's load completes, after an appearance refresh and when its kit
// record, kit id or kit type changes (or its file had not come), never per
// frame otherwise.
#pragma once

#include <cstdint>

#include "render/rm/varblock.h"

struct SGRObject;

constexpr uint32_t RMPLAYER_KIT_TEXTURE = 0x74703031;  // "tp01"
constexpr uint32_t RMPLAYER_NO_KIT_PAGE = 0;

// The code of the page a kit record shows: "ktTT" with TT its kit type in
// two digits; a goalkeeper who fell back to the outfield kit's lookup (type
// 4) shows the goalkeeper's page (kt02); the plain kits (10, 11) and types
// outside 0..99 show none (RMPLAYER_NO_KIT_PAGE).
uint32_t RMPLAYER_kitPageCode(const KitRecord& kit);
// The name of the page set holding kit record k's pages ("kt0".."kt4").
void RMPLAYER_kitSetName(int kitIndex, char name[4]);
// Puts the page of the record's kit over the object's "tp01" and notes
// what the figure wears. True when a page was bound.
bool RMPLAYER_applyKit(SGRObject* object, const RMPlayerRecord& record, int figure);
// Binds the kit again when the figure's kit record, kit id or type has
// changed since it was last bound, or its set had no pages then (its file
// had not come).
void RMPLAYER_refreshKit(SGRObject* object, const RMPlayerRecord& record, int figure);
// Binds every figure's kit on its model (null models skipped): when the
// scene's files have all come and after an appearance refresh.
void RMPLAYER_applyKits(SGRObject* const* models);
// Forgets what every figure wears and which pages were told missing (a
// new scene binds afresh).
void RMPLAYER_resetKits();
// True the first time a kit id's page of a kit type is reported missing
// since the last reset (the alert is printed then), false after.
bool RMPLAYER_noteMissingKitPage(int32_t kitID, int kitType);
