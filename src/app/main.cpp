// The desktop program: everything starts in start-up.
#include "app/main_wiring.h"

int main(int argc, char** argv) {
  return sievix::app::Main(argc, argv);
}
