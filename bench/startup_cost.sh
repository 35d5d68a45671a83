#!/usr/bin/env bash
# Builds the optimised program and times its start-up to a drawn window and its close on a
# private X server, with 100 accounts and a seen memory of 100,000 messages, against an empty
# data folder. Usage: bench/startup_cost.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target mervantic startup_cost
exec build/bench/bench/startup_cost build/bench/bin/mervantic "$@"
