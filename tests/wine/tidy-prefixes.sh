#!/usr/bin/env bash
# Run by CTest before the first and after the last test that runs under Wine
# (a fixture), when no other test of this build tree runs:
#   tidy-prefixes.sh BUILD_DIR start|end
# Ends every wineserver that the tests started below BUILD_DIR/wine and
# removes the throwaway prefixes that killed runs leave (a whole copy takes
# the template's size on disk; an overlay stays mounted). At the end it also
# compares the template with its record: a difference fails, names each file,
# and the template is removed, so that the next run makes it again.
set -euo pipefail

build=$(cd "$1" && pwd)
when=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-env.sh
source "$here/wine-env.sh"
quibex_wine_env "$build"
root=$QUIBEX_WINE_ROOT

end_wineserver() {
  [ -d "$1" ] && { WINEPREFIX=$1 wineserver -k </dev/null >/dev/null 2>&1 || true; }
  return 0
}

# Each prefix's processes go first, then its overlay, then its folders.
for prefix in "$root"/prefixes/*/; do
  prefix=${prefix%/}
  [ -d "$prefix" ] || continue
  case $prefix in *.upper | *.work) continue ;; esac
  quibex_discard_prefix "$prefix"
done
rm -rf "$root"/prefixes/*.upper "$root"/prefixes/*.work
end_wineserver "$root/shared"
end_wineserver "$root/template"

[ "$when" = end ] || exit 0
template=$root/template
if [ -f "$template/.ready" ] && [ -f "$template.record" ] &&
   ! quibex_template_files compare "$template" "$template.record"; then
  echo "tidy-prefixes.sh: the template changed after it was made; it is removed and the next run makes it again" >&2
  rm -rf "$template" "$template.record"
  exit 1
fi
exit 0
