// The ports of match presentation and audio: how subsystems 9 and 10 reach
// their neighbours.
//
// One header per neighbouring subsystem (platform.h, shell.h, matchcore.h,
// players.h, rules.h, anim.h, render.h, frontend.h, net.h here; jex.h and
// career.h, which only audio uses, in audio/ports/). Each lists every
// operation and record field that presentation and audio use of that
// neighbour, under the neighbour's own design names, and says where the
// project keeps it. Where the neighbour is built the port includes its real
// header and the name is used as it is; an adapter in namespace `port`
// exists only where the project's name, units or signature differ, and each
// is listed in docs/porting/presentation.md. Services of subsystems not
// built yet (11 to 14) are stand-ins in their own folders.
//
// Randomness: presentation draws PRESRAND_next (presentation/presrand.h)
// and audio AUDRAND_next (audio/audrand.h) where their designs draw the
// match's SIMRAND_next or the platform's MATH_rand; only the director's CPU
// set-play option, a match input, draws SIMRAND_next() % 3. Nothing here
// draws RMRAND_next, which the renderer draws per drawn frame.
#pragma once

namespace port {}
