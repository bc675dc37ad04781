// The game program's entry. For now it starts the platform layer and ends in
// order through the exit path.
#include "platform/exit.h"
#include "platform/print.h"

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  PRINT_init();
  PRINT_alert("KIVO 2005 starting\n");
  PRINT_alert("KIVO 2005 finished\n");
  systemexit();
}
