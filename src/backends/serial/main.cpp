#include <cstdio>

// The serial output program is not built yet.
int main() {
  fputs("serialprint: not available yet\n", stderr);
  return 1;
}
