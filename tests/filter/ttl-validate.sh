#!/usr/bin/env bash
# The bundle's TTL against the LV2 schemas of Debian's lv2-dev: no error and no warning from sord_validate.
# Usage: ttl-validate.sh BUNDLE_DIR
set -euo pipefail
out=$(sord_validate /usr/lib/lv2/*.lv2/*.ttl "$1"/*.ttl 2>&1)
echo "$out"
grep -q '^Found 0 errors' <<< "$out" && ! grep -Eq '^(error|warning):' <<< "$out"
