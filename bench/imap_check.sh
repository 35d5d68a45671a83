#!/usr/bin/env bash
# Builds the optimised program's parts and times an IMAP check of an inbox of 10,000 messages
# with 100 unseen, on loopback and through a proxy delaying 20 and 50 ms a round trip, beside a
# minimal C client; then the delay from a delivery to its row while the inbox is watched (IDLE).
# Usage: bench/imap_check.sh [--rtt 0,20,50] [--rounds 5] [--messages 10000] [--unseen 100]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target imap_check imap_serial
exec build/bench/bench/imap_check "$@"
