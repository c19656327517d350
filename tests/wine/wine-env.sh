# Shared by the test runner and the sandbox script: Wine's environment, the
# template prefix and its copies, all below BUILD_DIR/wine.

quibex_wine_env() {
  local build=$1
  export QUIBEX_WINE_ROOT=$build/wine
  export HOME=$QUIBEX_WINE_ROOT/home
  export TMPDIR=$QUIBEX_WINE_ROOT/tmp
  export WINEDEBUG=${QUIBEX_WINEDEBUG:--all}
  # No Gecko or Mono: nothing here needs them, and asking for them stalls.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  if [ -z "${QUIBEX_KEEP_DISPLAY:-}" ]; then
    unset DISPLAY
  fi
  mkdir -p "$HOME" "$TMPDIR"
}

# Makes BUILD_DIR/wine/template once, under a lock, so that parallel tests wait
# for one creator. The template is a clean machine: Wine's placeholder
# rpcss.exe and iexplore.exe carry names that the sweep removes, the home
# folders must not lead to the host's home, and drive Z: must not lead to /.
quibex_ensure_template() {
  local template=$QUIBEX_WINE_ROOT/template
  [ -f "$template/.ready" ] && return 0
  (
    flock 9
    if [ ! -f "$template/.ready" ]; then
      rm -rf "$template" "$template.new"
      mkdir -p "$template.new"
      WINEPREFIX=$template.new wineboot -i </dev/null >/dev/null 2>&1
      WINEPREFIX=$template.new wineserver -w </dev/null >/dev/null 2>&1 || true
      local user_dir entry
      for user_dir in "$template.new"/drive_c/users/*/; do
        for entry in "$user_dir"*; do
          if [ -L "$entry" ]; then
            rm -f "$entry"
            mkdir -p "$entry"
          fi
        done
      done
      rm -f "$template.new/drive_c/windows/system32/rpcss.exe" \
            "$template.new/drive_c/windows/system32/iexplore.exe"
      rm -f "$template.new/dosdevices/z:"
      touch "$template.new/.ready"
      mv "$template.new" "$template"
    fi
  ) 9>"$QUIBEX_WINE_ROOT/template.lock"
}

# A copy of the template. The large folders of system DLLs are hard-linked:
# nothing writes into those files in place. Everything else, the registry files
# above all (Wine rewrites them in place), is copied.
quibex_copy_template() {
  local prefix=$1
  local template=$QUIBEX_WINE_ROOT/template
  quibex_ensure_template
  mkdir -p "$prefix"
  (cd "$template" && find . -mindepth 1 -maxdepth 1 ! -name drive_c -exec cp -a {} "$prefix/" \;)
  mkdir -p "$prefix/drive_c"
  (cd "$template/drive_c" && find . -mindepth 1 -maxdepth 1 ! -name windows -exec cp -a {} "$prefix/drive_c/" \;)
  mkdir -p "$prefix/drive_c/windows"
  local entry name
  for entry in "$template/drive_c/windows"/* "$template/drive_c/windows"/.[!.]*; do
    [ -e "$entry" ] || continue
    name=$(basename "$entry")
    case "$name" in
      system32|syswow64|winsxs) cp -al "$entry" "$prefix/drive_c/windows/" ;;
      *) cp -a "$entry" "$prefix/drive_c/windows/" ;;
    esac
  done
  # Wine's placeholder system32\explorer.exe lies where the Aplore worm puts
  # its Explorer.exe, which Quibex removes under an old Windows version, so
  # headless copies drop it. A copy on a display keeps it: Wine starts its
  # desktop process from exactly that file (without it every window fails
  # with "failed to start explorer c0000034"), and no test on a display runs
  # under an old Windows version. Done on every copy, so that templates made
  # before this rule are covered too; the copy's system32 is hard-linked, so
  # the template keeps its file.
  if [ -z "${QUIBEX_KEEP_DISPLAY:-}" ]; then
    rm -f "$prefix/drive_c/windows/system32/explorer.exe"
  fi
}

# Makes a prefix from the template unless it is there already.
quibex_ensure_prefix() {
  local prefix=$1
  [ -f "$prefix/.ready" ] && return 0
  (
    flock 8
    if [ ! -f "$prefix/.ready" ]; then
      rm -rf "$prefix" "$prefix.new"
      quibex_copy_template "$prefix.new"
      mv "$prefix.new" "$prefix"
    fi
  ) 8>"$prefix.lock"
}

# Links the program, Quibex.exe and the test programs into a folder of the prefix.
quibex_link_programs() {
  local build=$1 program=$2 target=$3
  local file
  for file in "$program" "$build/Quibex.exe" "$build"/tests/bin/*.exe; do
    [ -f "$file" ] || continue
    [ -e "$target/$(basename "$file")" ] && continue
    ln "$file" "$target/" 2>/dev/null || cp "$file" "$target/"
  done
}

# Starts the prefix's wineserver and Wine's own background processes with no
# link to our output: otherwise they hold CTest's pipe open and every test
# waits for them.
quibex_start_wineserver() {
  # Status 2 means that the prefix has a running wineserver already.
  wineserver -p30 </dev/null >/dev/null 2>&1 || true
  wine wineboot </dev/null >/dev/null 2>&1 || true
}
