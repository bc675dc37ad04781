// The game program's entry. For now it starts the platform layer (print
// channels, main-thread record, processor detection, sync tasks and the
// 100 Hz timer) and ends in order through the exit path.
#include "platform/cpu.h"
#include "platform/exit.h"
#include "platform/print.h"
#include "platform/thread.h"
#include "platform/ticks.h"
#include "platform/timer.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  PRINT_init();
  PRINT_alert("KIVO 2005 starting\n");
  THREAD_setmainthread();
  SYNCTASK_init();
  uint32_t clock = CPU_detect();
  const CpuInfo* cpu = CPU_getinfo();
  PRINT_channel(PRINT_SYSTEM, "CPU %s (%s) family %d model %d stepping %d, %u MHz, %d processors\n",
                cpu->name, cpu->vendor, cpu->family, cpu->model, cpu->stepping,
                clock == 0xFFFFFFFFu ? static_cast<unsigned>(cpu->clockHz / 1000000) : clock / 1000000,
                cpu->processors);
  if (TIMER_init(0) == 0) return 1;  // reported through the fatal path already
  TIMER_wait(10);                    // a tenth of a second of ticks
  PRINT_channel(PRINT_SYSTEM, "timer at %d Hz, %d ticks\n", TIMER_getfrequency(), TIMER_getticks());
  PRINT_alert("KIVO 2005 finished\n");
  systemexit();
}
