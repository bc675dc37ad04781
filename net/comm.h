// Comm glue services that the platform reaches.
//
// Stand-in until the networking subsystem is built: the timer handler takes
// the comm glue's lock, counts the poll and leaves; there is no link to
// service yet. The comm start-up registers it with TIMER_addhandler, so it
// is the platform timer thread's only handler.
#pragma once

#include <cstdint>

// Timer handler: runs on the timer thread on every platform tick; short and
// never blocking for long.
void COMM_timerpoll();

// Stand-in only: the number of polls so far.
int64_t COMM_timerpollcount();
