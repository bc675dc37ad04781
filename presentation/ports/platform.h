// Port: what presentation and audio use of the platform library.
// (The conventions of every port are in presentation/ports/port.h.)
//
// All real, used as they are:
// - Memory: MEM_alloc, MEM_allocaligned, MEM_free, MEM_largestfree
//   (platform/memory.h); MEM_allocprefixed (platform/asynchloader.h);
//   MEM_clear, MEM_copy, MEM_set (platform/memcopy.h); KivoAllocator
//   (platform/allocator.h).
// - Settings: SettingsStore::Instance, GetInt, GetIntDefault, GetFloat,
//   Exists, SetInt, SetFloat, BindInt, SetChangeCallback, LoadIniText
//   (platform/settings.h). GetInt of a float entry converts (design 10).
// - Files and archives: AsynchLoader::FileSize, AsynchLoader::LoadFileAt
//   (platform/asynchloader.h); ASYNCFILE_loadat, ASYNCFILE_isdone,
//   ASYNCFILE_release (platform/asyncfile.h); BIGFILE_count,
//   BIGFILE_membername, BIGFILE_memberbyindex, BIGFILE_memberdata,
//   BIGFILE_find, BIGFILE_lookuphint (platform/bigfile.h); FILE_findfirst,
//   FILE_findnext, FILE_findclose (platform/filefind.h). DATAFILE_load is
//   the shell's (shell.h).
// - Tasks, time, exit: SYNCTASK_add, SYNCTASK_run, TIMER_getticks
//   (platform/ticks.h); addexithandler (platform/exit.h).
// - Maths: MATH_sqrt, MATH_atan2rev, MATH_iatan2, MATH_sinfixed,
//   MATH_cosfixed (platform/math.h). MATH_rand is the platform's; audio
//   draws AUDRAND_next in its place (audio/ports/platform.h).
// - Other: HASHTABLE_create, HASHTABLE_find, HASHTABLE_set,
//   HASHTABLE_destroy (platform/hashtable.h); SystemString,
//   SystemString::FromInt (platform/strings.h); PRINT_alert
//   (platform/print.h); TweakInput, TweakInput::Poll
//   (platform/tweakinput.h).
// The streaming reader (STRM_*) is the sound library's neighbour only:
// audio/ports/platform.h.
#pragma once

#include "platform/allocator.h"
#include "platform/asyncfile.h"
#include "platform/asynchloader.h"
#include "platform/bigfile.h"
#include "platform/exit.h"
#include "platform/filefind.h"
#include "platform/hashtable.h"
#include "platform/math.h"
#include "platform/memcopy.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "platform/ticks.h"
#include "platform/tweakinput.h"
#include "presentation/ports/port.h"
