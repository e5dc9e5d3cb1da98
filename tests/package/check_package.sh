#!/usr/bin/env bash
# Checks the Debian package for real: lintian finds no error and no warning (what we accept is
# in assets/debian/lintian-overrides, with reasons), the program folder holds every file the
# build puts beside the programs, and the package installs with apt-get into a throw-away root,
# works there from the installed copy and is removed again (installed_checks.sh).
#   check_package.sh PACKAGE.deb BUILD_FOLDER
# Needs root, or sudo, for the throw-away root.
set -euo pipefail

package=$(realpath "${1:?usage: check_package.sh PACKAGE.deb BUILD_FOLDER}")
build=$(realpath "${2:?usage: check_package.sh PACKAGE.deb BUILD_FOLDER}")
here=$(dirname "$(realpath "$0")")

fail() {
  echo "check_package: $*" >&2
  exit 1
}

echo "check_package: lintian $(basename "$package")"
# Information tags are shown too, so the log tells the whole story; only errors and warnings
# fail.
lintian --display-info --fail-on error,warning "$package" ||
  fail "lintian reports errors or warnings"

# The build lays out build/bin like the installed program folder: every file that is not a
# program there must be in the package's program folder too.
contents=$(dpkg-deb --fsys-tarfile "$package" | tar -t)
for file in "$build"/bin/*; do
  [[ -f "$file" && ! -x "$file" ]] || continue
  grep -qx "./usr/lib/sievix/$(basename "$file")" <<<"$contents" ||
    fail "$(basename "$file") is beside the programs in the build, but not in the package"
done
for program in sievix sievix-cli; do
  grep -qx "./usr/lib/sievix/$program" <<<"$contents" || fail "the package lacks $program"
done
# The packaged program learns from this file that the package manager brings its updates.
grep -qx "./usr/lib/sievix/installed-by-package" <<<"$contents" ||
  fail "the package lacks installed-by-package: its update check would ask for an administrator"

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
  "$here/installed_checks.sh" --make-root "$package"
