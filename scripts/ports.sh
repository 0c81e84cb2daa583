# The controller's default ports, read from the one place the programs take
# them from (link/ports.h). Sourced by the demo scripts.
ports_header=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/link/ports.h
default_port() { sed -n "s/^constexpr int k$1 = \([0-9]*\);.*/\1/p" "$ports_header"; }
DEFAULT_CMD_PORT=$(default_port Command)
DEFAULT_SSH_PORT=$(default_port VirtualSsh)
DEFAULT_FTP_PORT=$(default_port VirtualFtp)
