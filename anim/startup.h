// Start and end of the animation system, before the first match or
// front-end figure scene and after it.
//
// Init, in order:
//   1. the evaluator context (a 1-byte block, 16-aligned) the banks record;
//   2. the animation manager, made once a process, over the kit blocks
//      (anim/vornanim/manager/kit.h): its library started with the structure
//      file, ai.ebo, skl.ebo and skin_skl.ebo registered in slots 1 to 3, the
//      figure built and the corner flag's block, data/cmn/be/flag.ebo, in the
//      fourth slot with its graph (a missing flag file is fatal; one that
//      fails leaves the flag unbuilt). Given the skeleton block alone, only
//      the figure is built from it. When the library, a block or the figure
//      cannot be had, one line says why and the bodies keep the standing
//      figure (anim/body.h); without a skeleton block no manager is made;
//   3. the main sequence bank (anim/matchbank.h), from the bank image when
//      one is given (a heap block: Init frees it, whether it loads or not),
//      else from the file SEQBANK_PATH, which is freed again. The bank's
//      clip sequences find their animations through the manager made in 2;
//   4. the controller pool of 200 blocks, emptied, and the movement
//      tables built from the bank: the dribble touch tables
//      (anim/dribbletables.h), the turn data set (anim/turnchoice.h), which
//      the player bodies are given (Animation::SetBodyTurnSet), and the
//      idle table (anim/idles.h), which also numbers bodies from 1 again;
//      without a bank they are empty.
// Shutdown takes them down: the manager's graph (the blocks are
// unregistered; the manager stays for the process), the tables, the main
// bank, the pool and the evaluator context.
//
// The graphics library allocates through the animation allocator while the
// animation system runs: the manager's library installs it, or Init does
// when no library starts.
#pragma once

namespace Animation {

// The kit blocks are the preload's heap blocks (the caller keeps them; an
// unaligned one is copied to a 128-byte boundary). True when the main bank
// loaded; otherwise BankFault says why.
bool Init(void* clipBlock, void* skeletonBlock, void* skinBlock, const char* structurePath, void* bankImage);
void Shutdown();
// Why the last Init has no main bank ("seqbank: ..."); "" when it has one.
const char* BankFault();
// The evaluator context while the animation system runs, else null.
const void* EvaluatorContext();

}  // namespace Animation
