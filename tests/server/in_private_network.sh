#!/usr/bin/env bash
# Runs a command in a network namespace of its own, holding only its
# loopback, up: firewall rules made there touch nothing outside it. It also
# has a mount namespace of its own, where /etc/hosts is a copy the command
# may change (named by CADASTRO_PRIVATE_HOSTS) and the resolver is at
# 127.0.0.1, port 53, asked once and waited for 20 s.
# Exits 77 (skipped) where that cannot be made (not root, no unshare or nft).
set -euo pipefail
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v nft >/dev/null; then
  echo "needs root, unshare and nft (Debian's nftables)" >&2
  exit 77
fi
unshare --net true 2>/dev/null || { echo "cannot make a network namespace" >&2; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cadastro-netns.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp /etc/hosts "$scratch/hosts"
printf 'nameserver 127.0.0.1\noptions timeout:20 attempts:1\n' >"$scratch/resolv.conf"
unshare --net --mount bash -c '
  set -e
  ip link set lo up
  mount --bind "$0/hosts" /etc/hosts
  mount --bind "$0/resolv.conf" /etc/resolv.conf
  CADASTRO_PRIVATE_NETWORK=1 CADASTRO_PRIVATE_HOSTS="$0/hosts" exec "$@"' "$scratch" "$@"
