/*
 * Always prints the no-publication message, the same text as kNoPublicationMessage, and exits with
 * 1.
 */
#include <cstdio>

int main() {
  std::fputs("quire: no publication: bind one with quire-bind or set QUIRE_PUBLICATION\n", stderr);
  return 1;
}
