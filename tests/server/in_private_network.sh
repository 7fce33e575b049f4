#!/usr/bin/env bash
# Runs a command in a network namespace of its own, holding only its
# loopback, up: firewall rules made there touch nothing outside it.
# Exits 77 (skipped) where that cannot be made (not root, no unshare or nft).
set -euo pipefail
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v nft >/dev/null; then
  echo "needs root, unshare and nft (Debian's nftables)" >&2
  exit 77
fi
unshare --net true 2>/dev/null || { echo "cannot make a network namespace" >&2; exit 77; }
exec unshare --net bash -c 'ip link set lo up && CADASTRO_PRIVATE_NETWORK=1 exec "$@"' bash "$@"
