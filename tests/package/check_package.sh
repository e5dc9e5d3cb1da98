#!/usr/bin/env bash
# Checks the Debian packages that scripts/package made in PACKAGE_FOLDER, for real: lintian finds
# no error, no warning and no pedantic note (what we accept is in
# assets/debian/*.lintian-overrides, with reasons); each package holds its own program, the desktop one every file the build puts beside
# the programs; Installed-Size is what the files take; the packages install with apt-get into a
# throw-away root, the command-line tool alone first, work there from the installed copies and
# are removed again (installed_checks.sh); and the same sources packaged again in another folder
# make the same bytes (check_reproducible.sh).
#   check_package.sh PACKAGE_FOLDER BUILD_FOLDER
# BUILD_FOLDER is the packages' build (build-package). Needs root, or sudo, for the throw-away
# root.
set -euo pipefail

usage="usage: check_package.sh PACKAGE_FOLDER BUILD_FOLDER"
folder=$(realpath "${1:?$usage}")
build=$(realpath "${2:?$usage}")
here=$(dirname "$(realpath "$0")")

fail() {
  echo "check_package: $*" >&2
  exit 1
}

the_package() {
  local found=("$folder/$1"_*.deb)
  [[ ${#found[@]} -eq 1 && -f "${found[0]}" ]] || fail "$folder holds no single $1 package"
  echo "${found[0]}"
}
cli_package=$(the_package sievix-cli)
desktop_package=$(the_package sievix)

for package in "$cli_package" "$desktop_package"; do
  echo "check_package: lintian -I --pedantic --show-overrides $(basename "$package")"
  # Every level down to the pedantic notes, and what the overrides accept with their reasons, so
  # the log tells the whole story; errors, warnings and pedantic notes fail, the notes for
  # information do not. A misspelt word cut short ("characte") is a message appended in
  # 16-byte pieces: join it with JoinedText (src/text/joined_text.h).
  lintian -I --pedantic --show-overrides --fail-on error,warning,pedantic "$package" ||
    fail "lintian reports errors, warnings or pedantic notes for $(basename "$package")"

  # Installed-Size (KiB) counts each file rounded up, and one for each folder, link and control
  # file: no less than the files, no more than a few KiB above them all.
  read -r files others < <(dpkg-deb --fsys-tarfile "$package" | tar -tv |
    awk '$1 ~ /^-/ { files += int(($3 + 1023) / 1024); next } { others += 1 }
         END { print files, others }')
  size=$(dpkg-deb -f "$package" Installed-Size)
  ((size >= files && size <= files + others + 4)) ||
    fail "$(basename "$package") says Installed-Size: $size, its files take $files KiB"
done

# Each program in its own package; the build lays out build/bin like the installed program
# folder, and every file there that is not a program comes with the desktop program.
cli_contents=$(dpkg-deb --fsys-tarfile "$cli_package" | tar -t)
desktop_contents=$(dpkg-deb --fsys-tarfile "$desktop_package" | tar -t)
grep -qx "./usr/lib/sievix/sievix-cli" <<<"$cli_contents" || fail "sievix-cli lacks its program"
grep -qx "./usr/lib/sievix/sievix" <<<"$desktop_contents" || fail "sievix lacks its program"
for file in "$build"/bin/*; do
  [[ -f "$file" && ! -x "$file" ]] || continue
  grep -qx "./usr/lib/sievix/$(basename "$file")" <<<"$desktop_contents" ||
    fail "$(basename "$file") is beside the programs in the build, but not in the sievix package"
done
# dpkg refuses to install two packages that hold the same file.
shared=$(comm -12 <(grep -v '/$' <<<"$cli_contents" | sort) <(grep -v '/$' <<<"$desktop_contents" | sort))
[[ -z $shared ]] || fail "both packages hold: $shared"
# The packaged program learns from this file that the package manager brings its updates.
grep -qx "./usr/lib/sievix/installed-by-package" <<<"$desktop_contents" ||
  fail "the sievix package lacks installed-by-package: its update check would ask for an administrator"

# The throw-away root: the machine's own root under a copy-on-write layer in a private mount,
# network and process namespace. apt-get installs into the layer only; the namespace ends with
# the check, so nothing stays behind on the machine, and runs at the same time never meet.
if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  fail "the installation check needs root, or sudo"
fi
echo "check_package: installing into a throw-away root"
"${as_root[@]}" timeout 600 unshare --mount --net --pid --fork --kill-child --propagation private \
  "$here/installed_checks.sh" --make-root "$cli_package" "$desktop_package"

"$here/check_reproducible.sh" "$here/../.." "$cli_package" "$desktop_package"
