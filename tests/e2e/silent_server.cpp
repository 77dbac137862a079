// quire-e2e-silent SOCKET: a print server that takes every connection on the
// Unix socket SOCKET and never answers, as a scheduler that hangs does. It
// prints "listening" once it takes connections, and runs until it is killed.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SOCKET\n", argv[0]);
    return 2;
  }
  int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  unlink(argv[1]);
  if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(server, 16) != 0) {
    std::perror("quire-e2e-silent");
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  std::vector<int> held;  // open, unread, unanswered
  for (;;) {
    int client = accept(server, nullptr, nullptr);
    if (client >= 0) held.push_back(client);
  }
}
