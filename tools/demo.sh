#!/usr/bin/env bash
# Placeholder until the program's demo exists: shows what was built.
set -euo pipefail
echo "Tickora is built in $1; the demo follows with the market simulator and the ticker."
ls "$1"
