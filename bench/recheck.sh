#!/usr/bin/env bash
# Builds the optimised program and times its first check and its re-checks through a proxy that
# delays every piece of data as a far server does (20 and 50 ms round trip), plain and STARTTLS,
# beside the minimal serial C client.
# Usage: bench/recheck.sh [--rtt 20,50] [--rounds 3] [--rechecks] [sizes...]   e.g. 1000 10000
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target mervantic recheck pop3_serial
exec build/bench/bench/recheck build/bench/bin/mervantic "$@"
