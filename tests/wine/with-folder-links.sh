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
#   C:\linked\fixed\               stand-ins of files that routines quarantine
#                                    or overwrite at fixed names: wsock32.dll,
#                                    csrss.exe, index.htm, info.htm
#   C:\Program Files\AIM             -> C:\linked\fixed
#   C:\windows\privacy_danger        -> C:\linked\fixed
#   C:\windows\system32\phzeprjuqe   -> C:\linked\fixed
#   C:\windows\system32\rxshhkt      -> C:\linked\fixed
#   C:\windows\system32\winsock      -> C:\linked\fixed
#   C:\linked\aimdata\bob            -> C:\linked\fixed (a buddy user's folder)
#   Windows' own links of later versions, through which Block-Checker's
#   shortcuts are reached:
#   C:\Documents and Settings         -> C:\users
#   C:\users\All Users                -> C:\ProgramData
#   C:\ProgramData\Start Menu         -> C:\ProgramData\Microsoft\Windows\Start Menu
#   C:\users\<user>\Application Data  -> C:\users\<user>\AppData\Roaming
#   ...\Roaming\Microsoft\Internet Explorer\Quick Launch\block checker.lnk
#                                    a real shortcut, reached through them
#   ...\Start Menu\Programs\block checker -> C:\linked\bcmenu, which holds
#                                    "block checker.lnk" and
#                                    "block checker\block checker.lnk"
set -euo pipefail

build=$(cd "$1" && pwd); shift

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-env.sh
source "$here/wine-env.sh"
quibex_wine_env "$build"

mkdir -p "$QUIBEX_WINE_ROOT/prefixes"
prefix=$(mktemp -d "$QUIBEX_WINE_ROOT/prefixes/l.XXXXXX")
# rm -rf removes the links themselves, never what they lead to.
cleanup() { quibex_discard_prefix "$prefix"; }
trap cleanup EXIT
quibex_throwaway_prefix "$prefix"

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

# Folders that the removal routines name below Windows' folders.
mkdir -p "$linked/fixed" "$linked/aimdata"
for name in wsock32.dll csrss.exe index.htm info.htm; do
  printf 'stand-in %s' "$name" >"$linked/fixed/$name"
done
ln -s ../linked/fixed "$prefix/drive_c/Program Files/AIM"
ln -s ../linked/fixed "$prefix/drive_c/windows/privacy_danger"
ln -s ../../linked/fixed "$prefix/drive_c/windows/system32/phzeprjuqe"
ln -s ../../linked/fixed "$prefix/drive_c/windows/system32/rxshhkt"
ln -s ../../linked/fixed "$prefix/drive_c/windows/system32/winsock"
ln -s ../fixed "$linked/aimdata/bob"
c=$prefix/drive_c
profile=$c/users/$(id -un)
ln -s users "$c/Documents and Settings"
ln -s ../ProgramData "$c/users/All Users"
ln -s "Microsoft/Windows/Start Menu" "$c/ProgramData/Start Menu"
ln -s AppData/Roaming "$profile/Application Data"
mkdir -p "$profile/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch" "$linked/bcmenu/block checker"
printf 'shortcut' >"$profile/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch/block checker.lnk"
printf 'kept' >"$linked/bcmenu/block checker.lnk"
printf 'kept' >"$linked/bcmenu/block checker/block checker.lnk"
ln -s ../../../../../linked/bcmenu "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/block checker"

# The quarantine folder as a link, in a profile folder of its own, so that
# the other tests of this prefix keep a real quarantine folder: a run with
# USERPROFILE=C:\linked\qprofile finds its Desktop's quibex_quarantine
# leading to C:\linked\quarantine_target, which holds keep.txt.
#   C:\linked\quarantine_target\keep.txt
#   C:\linked\qprofile\Desktop\quibex_quarantine -> C:\linked\quarantine_target
mkdir -p "$linked/quarantine_target" "$linked/qprofile/Desktop"
printf 'keep' >"$linked/quarantine_target/keep.txt"
ln -s ../../quarantine_target "$linked/qprofile/Desktop/quibex_quarantine"

status=0
QUIBEX_PREFIX=$prefix "$here/run-in-wine.sh" "$build" "$@" || status=$?
exit $status
