#!/usr/bin/env bash
# Runs one Windows program of the build under Wine, in a fresh copy of the
# template prefix that holds folder links:
#   with-folder-links.sh BUILD_DIR PROGRAM.exe [ARGUMENTS...]
#
# Wine shows a folder link as a reparse point only when it was made on the
# Linux side; from Windows, CreateSymbolicLinkA reports success and makes
# nothing, and FSCTL_SET_REPARSE_POINT fails. Every link below is relative and
# leads to a folder inside the prefix's drive C. The prefix is removed
# afterwards.
#
#   C:\linked\target\keep.txt, C:\linked\target\inner\deep.exe
#                                    what the links lead to
#   C:\linked\walk\own.exe           a plain file beside a link
#   C:\linked\walk\link              -> C:\linked\target
#   C:\linked\toplink                -> C:\linked\target
#   C:\Program Files\IM Names        -> C:\linked\target
#   C:\linked\blockchecker\         Block-Checker's six file names
#   C:\Program Files\Block Checker   -> C:\linked\blockchecker
set -euo pipefail

build=$(cd "$1" && pwd); shift

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-env.sh
source "$here/wine-env.sh"
quibex_wine_env "$build"

mkdir -p "$QUIBEX_WINE_ROOT/prefixes"
prefix=$(mktemp -d "$QUIBEX_WINE_ROOT/prefixes/l.XXXXXX")
# rm -rf removes the links themselves, never what they lead to.
cleanup() { WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; rm -rf "$prefix"; }
trap cleanup EXIT
quibex_copy_template "$prefix"

linked=$prefix/drive_c/linked
mkdir -p "$linked/target/inner" "$linked/walk" "$prefix/drive_c/Program Files"
printf 'keep' >"$linked/target/keep.txt"
printf 'deep' >"$linked/target/inner/deep.exe"
printf 'own' >"$linked/walk/own.exe"
ln -s ../target "$linked/walk/link"
ln -s target "$linked/toplink"
ln -s ../linked/target "$prefix/drive_c/Program Files/IM Names"
mkdir -p "$linked/blockchecker"
for name in block-checker.exe csrss.exe uninstall.exe setup_finish.exe setup.log "block checker.exe"; do
  printf 'kept' >"$linked/blockchecker/$name"
done
ln -s ../linked/blockchecker "$prefix/drive_c/Program Files/Block Checker"

# The quarantine folder as a link: the Desktop's quibex_quarantine leads to
# C:\linked\quarantine_target, which holds keep.txt. The user's own folder
# is named after whoever runs Wine; it is the one with an AppData folder
# (Public has none).
#   C:\linked\quarantine_target\keep.txt
#   C:\users\<user>\Desktop\quibex_quarantine -> C:\linked\quarantine_target
mkdir -p "$linked/quarantine_target"
printf 'keep' >"$linked/quarantine_target/keep.txt"
for profile in "$prefix"/drive_c/users/*/; do
  if [ -d "${profile}AppData" ]; then
    mkdir -p "${profile}Desktop"
    ln -s ../../../linked/quarantine_target "${profile}Desktop/quibex_quarantine"
  fi
done

status=0
QUIBEX_PREFIX=$prefix "$here/run-in-wine.sh" "$build" "$@" || status=$?
exit $status
