#!/usr/bin/env bash
# Checks the two release programs below a dist folder against what Windows XP
# loads: dist/x64/Quibex.exe for 64-bit Windows from XP x64 (5.2) and
# dist/x86/Quibex.exe for 32-bit Windows from XP (5.1). For each: the file
# format, the OS and subsystem versions in the header, the application
# manifest, no debug information, and imports only of the functions listed
# in xp-imports.txt. Prints what it found and fails when either program
# does not pass.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dist=${1:?usage: check-release.sh DIST-FOLDER}
allowed=$here/xp-imports.txt

failures=0
fail() {
  echo "  FAILED: $*"
  failures=$((failures + 1))
}

# Reads both formats.
objdump=x86_64-w64-mingw32-objdump

# check ARCH PROGRAM FORMAT MINOR
check() {
  local arch=$1 program=$2 format=$3 minor=$4
  echo "== $program"
  if [ ! -f "$program" ]; then
    fail "missing; build it with ./scripts/release.sh"
    return
  fi
  local headers
  if ! headers=$("$objdump" -p "$program" 2>&1); then
    fail "$headers"
    return
  fi

  local found
  found=$(sed -n 's/^.*file format //p' <<<"$headers" | head -n 1)
  echo "  format $found"
  [ "$found" = "$format" ] || fail "file format $found, not $format"

  # Windows refuses a program whose header asks for a newer Windows.
  local field value major
  for field in OSystem Subsystem; do
    major=$(awk -v f="Major${field}Version" '$1 == f { print $2 }' <<<"$headers")
    value=$(awk -v f="Minor${field}Version" '$1 == f { print $2 }' <<<"$headers")
    echo "  ${field} version $major.$value"
    if [ -z "$major" ] || [ -z "$value" ]; then
      fail "no ${field} version in the header"
    elif [ "$major" -gt 5 ] || { [ "$major" -eq 5 ] && [ "$value" -gt "$minor" ]; }; then
      fail "${field} version $major.$value is newer than 5.$minor"
    fi
  done

  # The manifest: resource type 24 (RT_MANIFEST) with id 1, asking for an
  # administrator.
  if awk '/Entry: ID: 0x000018,/ { getline; getline; if ($0 ~ /Entry: ID: 0x000001,/) found = 1 }
          END { exit !found }' <<<"$headers" && grep -q 'level="requireAdministrator"' "$program"; then
    echo "  manifest present"
  else
    fail "no application manifest asking for requireAdministrator"
  fi

  local debug
  debug=$("$objdump" -h "$program" | awk '$2 ~ /^\.(debug|zdebug|stab)/ { print $2 }' | tr '\n' ' ')
  if [ -n "$debug" ]; then
    fail "debug sections: $debug"
  else
    echo "  no debug sections"
  fi

  # Every import as "dll function", the DLL in lower case as the list has it.
  # An import by ordinal has no name and so matches no entry.
  local imports
  imports=$(awk '/^\tDLL Name: / { dll = tolower($3); next }
                 dll != "" && /^\t[0-9a-f]+\t/ { print dll, ($3 == "" ? "<ordinal " $2 ">" : $3) }
                 /^$/ { dll = "" }' <<<"$headers" | sort -u)
  local count
  count=$(grep -c . <<<"$imports" || true)
  echo "  $count imports from $(cut -d' ' -f1 <<<"$imports" | sort -u | tr '\n' ' ')"
  [ "$count" -gt 0 ] || fail "no imports found"
  local unlisted
  unlisted=$(awk -v arch="$arch" 'NR == FNR { if ($0 !~ /^#/ && NF >= 2 && (NF == 2 || $3 == arch)) ok[$1 " " $2] = 1; next }
                                  !($0 in ok)' "$allowed" - <<<"$imports")
  if [ -n "$unlisted" ]; then
    fail "imports not in tests/release/xp-imports.txt (check each is in Windows XP SP2, then add it):"
    sed 's/^/    /' <<<"$unlisted"
  fi
}

check x64 "$dist/x64/Quibex.exe" pei-x86-64 2
check x86 "$dist/x86/Quibex.exe" pei-i386 1

if [ "$failures" -gt 0 ]; then
  echo "Release check failed: $failures problem(s)."
  exit 1
fi
echo "Release check passed."
