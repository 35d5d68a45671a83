#!/usr/bin/env bash
# Builds the optimised benchmark and times the search from an address to its proposal, for each
# source and for a server that never answers. Usage: bench/find_account.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target find_account
exec build/bench/bench/find_account "${1:-5}"
