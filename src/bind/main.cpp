#include <cstdio>

int main() {
  std::fputs("quire-bind: not built yet\n", stderr);
  return 1;
}
