// The desktop program: everything starts in start-up.
#include "startup/start_up.h"

int main(int argc, char** argv) {
  return sievix::startup::Main(argc, argv);
}
