#!/usr/bin/env bash
# Installs the package built by scripts/package.sh into a temporary root, checks the files it
# holds, runs the installed command line there on a small character, and validates the
# desktop metadata. Usage: check.sh PACKAGE.deb
set -euo pipefail
deb="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

expected="./usr/bin/satchelry
./usr/bin/satchelry-cli
./usr/share/applications/io.github.satchelry.Satchelry.desktop
./usr/share/doc/satchelry/copyright
./usr/share/icons/hicolor/128x128/apps/io.github.satchelry.Satchelry.png
./usr/share/icons/hicolor/16x16/apps/io.github.satchelry.Satchelry.png
./usr/share/icons/hicolor/256x256/apps/io.github.satchelry.Satchelry.png
./usr/share/icons/hicolor/32x32/apps/io.github.satchelry.Satchelry.png
./usr/share/icons/hicolor/48x48/apps/io.github.satchelry.Satchelry.png
./usr/share/icons/hicolor/64x64/apps/io.github.satchelry.Satchelry.png
./usr/share/icons/hicolor/scalable/apps/io.github.satchelry.Satchelry.svg
./usr/share/man/man1/satchelry-cli.1
./usr/share/metainfo/io.github.satchelry.Satchelry.metainfo.xml
./usr/share/mime/packages/io.github.satchelry.Satchelry.xml"
actual="$(cd "$root" && find . -type f | LC_ALL=C sort)"
if [ "$actual" != "$expected" ]; then
  echo "The package holds other files than expected:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
depends="$(dpkg-deb -f "$deb" Depends)"
case "$depends" in
  *libqt6widgets6*) ;;
  *) echo "The package's dependencies lack Qt Widgets: $depends"; exit 1 ;;
esac
# The editor carries its font, and the copyright file gives the font's licence.
grep -q 'SIL Open Font License' "$root/usr/share/doc/satchelry/copyright" ||
  { echo "The copyright file lacks the licence of the fonts the editor carries"; exit 1; }

cli="$root/usr/bin/satchelry-cli"
[ "$("$cli" --version)" = "satchelry-cli 0.4" ] || { echo "satchelry-cli --version is wrong"; exit 1; }
# A character of one Dagger: filler, the list marker, count 1, one record (durabilities 20 and
# 30 in bits 105 to 120), the terminator.
character="$root/Hero.d2s"
printf '\001\002\003\004JM\001\356JM\020\000\000\000\000\000\160\002\004\000\000\050\074\000\000\000\000\000\000\000\000\000\000\002\000JM\000\000JM\000\000\000\000' >"$character"
listed="$("$cli" list "$character")"
wanted="$(printf 'ID\tItem base\tStyle\tLocation\tDMAX\tDACT\n0\tDagger\tNormal\tInventory/Stash\t30\t20')"
[ "$listed" = "$wanted" ] || { echo "The installed satchelry-cli lists: $listed"; exit 1; }

desktop-file-validate "$root/usr/share/applications/io.github.satchelry.Satchelry.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/io.github.satchelry.Satchelry.metainfo.xml"
echo "package: $(basename "$deb"): 14 files, installed command line runs, metadata valid"
