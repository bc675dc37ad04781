// Port: what presentation and audio use of the game shell, the input system
// and the game database. (Conventions: presentation/ports/port.h.)
//
// All real, used as they are:
// - Back end: BE_pauseMatch, BE_resumeMatch, BE_setExitCode,
//   BE_demoHalfLimitReached (shell/matchstep.h). The stepper's tick rate
//   word is BE_getRateWord and its fractional tick, the live
//   interpolation factor, BE_getRenderFraction (both 16.16). LOOPSTAT_count
//   (shell/loop.h). APP_getSaveFolder, APP_createDirectoryPath
//   (shell/app.h). Match event 15 (start pressed) and 144 (skip
//   suppression) are posted and read by shell/matchstep.cpp.
// - Data files: DATAFILE_resolvePath, DATAFILE_resolveInPlace,
//   DATAFILE_exists, DATAFILE_size, DATAFILE_load, DATAFILE_loadSized,
//   DATAFILE_loadDirectory, DATAFILE_open, DATAFILE_close
//   (shell/datafile.h); DB_free (shell/db/dbfile.h).
// - Input system: INPUTSYS_command, INPUTSYS_getDevice,
//   INPUTSYS_getDeviceState, INPUTSYS_getDeviceSide,
//   INPUTSYS_getMachineSide (shell/inputsys.h).
// - Language texts: LanguageDb::Instance, GetString, GetTextWithInt,
//   GetTextWithTwoInts, GetTextWithByte, GetTextWithCString,
//   GetTextWithString, GetTextWithStringPtr, IsLanguage, IsAvailable,
//   GetDefaultLanguage, FirstAvailable, NextAvailable
//   (shell/db/languagedb.h).
// - Match set-up: MatchSetup::Instance, MatchSetup::IsPending,
//   MatchSetupTeam::GetPlayerSlot, FindPlayerSlot, FindPlayerIndex,
//   IsCaptain, MatchSetupPlayer::GetPosition (shell/matchsetup.h). The
//   fields by the project's names: the plain-match flag is `friendly`, the
//   derby flag `derby`, the cup-game and cup-final flags `cupMatch` and
//   `final`, the leg count `firstOfTwoLegs` with `legNumber`, the title
//   text `competitionName`; per team the 16 slots `players`, `leagueId`,
//   `name`, the database team id `teamId`, the link-up asset id `assetId`,
//   `injuredCount`, `suspendedCount`, the table figures `standings`, the
//   leg score `carriedGoals`. The high-intensity flag, the forced-winner
//   flags, the formation kind letter, the rivals flag and the team rating
//   word have no field of their own in the set-up record yet; the
//   commentary's match context, which reads them, adds them when it lands.
// - Database: DB_getTeamAverageOverall (shell/db/dbgetters.h); the
//   competition queries ("rtsg", "team_lookup") through REDUX::Database.
#pragma once

#include "presentation/ports/port.h"
#include "shell/app.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbgetters.h"
#include "shell/db/languagedb.h"
#include "shell/inputsys.h"
#include "shell/loop.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"
