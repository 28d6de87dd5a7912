// Child of the tests that read a file reporting size 0: its arguments are
// the bytes of /proc/<pid>/cmdline, which the tests load as a file. It reads
// nothing of them, says that it runs by one byte on its standard output and
// waits until its standard input ends (the test lets it go, or ends itself).
#include <unistd.h>

int main() {
  char byte = 1;
  if (write(1, &byte, 1) != 1) return 1;
  while (read(0, &byte, 1) > 0) {
  }
  return 0;
}
