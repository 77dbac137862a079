// The host machine: the emulated PC made of a real terminal.
