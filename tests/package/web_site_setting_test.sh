#!/usr/bin/env bash
# The maker's web address is one setting: configured with another one, the program's update
# check (its compiled-in address), the packages' Homepage and the AppStream data's home page,
# screenshot and id all follow it, and the default address is left nowhere.
#   web_site_setting_test.sh SOURCE_FOLDER
set -euo pipefail

source=${1:?usage: web_site_setting_test.sh SOURCE_FOLDER}
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
readonly address=https://sievix.example.org
failed=0

fail() {
  echo "web_site_setting_test: $*" >&2
  failed=1
}

# Configuring is enough: every file the setting reaches is made from it then.
cmake -S "$source" -B "$build" -G Ninja -DSIEVIX_WEB_SITE_ADDRESS="$address" \
  -DSIEVIX_BUILD_TESTS=OFF -DSIEVIX_BUILD_BENCHMARKS=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }

settings=$build/src/update/generated/update/update_settings.h
control=$build/debian/control
metainfo=$build/desktop/org.example.sievix.sievix.metainfo.xml
grep -qF "kWebSiteAddress = \"$address\";" "$settings" ||
  fail "the update check is not built with $address: $(grep kWebSiteAddress "$settings")"
grep -qx "Homepage: $address/svx/" "$control" ||
  fail "the packages' $(grep '^Homepage:' "$control"), not $address/svx/"
if [[ -f $metainfo ]]; then
  grep -qF "<url type=\"homepage\">$address/svx/</url>" "$metainfo" ||
    fail "the AppStream data's home page is not $address/svx/"
  grep -qF "<image type=\"source\">$address/svx/main-window.png</image>" "$metainfo" ||
    fail "the AppStream data's screenshot is not on $address"
else
  fail "no AppStream data with the id org.example.sievix.sievix: $(ls "$build/desktop")"
fi
leftover=$(grep -lF "www.example.com" "$settings" "$control" "$build"/desktop/*.xml || true)
[[ -z $leftover ]] || fail "the default address is left in: $leftover"
exit "$failed"
