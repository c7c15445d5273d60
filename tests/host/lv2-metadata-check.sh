#!/usr/bin/env bash
# Validates the built LV2 bundle's TTL files with sord_validate against the LV2 schemas that Debian's lv2-dev
# installs; any error or warning fails. Usage: lv2-metadata-check.sh BUNDLE_DIR
set -euo pipefail
bundle=$1
mapfile -t schemas < <(dpkg-query -L lv2-dev | grep '\.ttl$')
[ ${#schemas[@]} -gt 0 ] || { echo "no LV2 schemas (lv2-dev) found"; exit 1; }
report=$(sord_validate "${schemas[@]}" "$bundle"/*.ttl 2>&1) || true
echo "$report" | tail -n 20
echo "$report" | grep -q '^Found 0 errors' || exit 1
! echo "$report" | grep -Eiq '^(error|warning)'
