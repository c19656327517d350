# Shared by the test runner and the sandbox script: Wine's environment, the
# template prefix and its copies, all below BUILD_DIR/wine.

quibex_wine_env() {
  local build=$1
  export QUIBEX_WINE_ROOT=$build/wine
  export HOME=$QUIBEX_WINE_ROOT/home
  export TMPDIR=$QUIBEX_WINE_ROOT/tmp
  export WINEDEBUG=${QUIBEX_WINEDEBUG:--all}
  # No Gecko or Mono: nothing here needs them, and asking for them stalls.
  # No winemenubuilder in the runs either: at every boot it writes Wine's
  # programs into the host's menus and file types (below HOME), which no test
  # looks at, at a fifth of a fresh prefix's boot. The template is made with it.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export WINEARCH=win64
  if [ -z "${QUIBEX_KEEP_DISPLAY:-}" ]; then
    unset DISPLAY
  fi
  mkdir -p "$HOME" "$TMPDIR"
}

# Debian's python3 (the set-up installs it): a python3 earlier on PATH may be
# a version manager's shim, which costs a third of a second per call.
quibex_python() {
  if [ -x /usr/bin/python3 ]; then
    echo /usr/bin/python3
  else
    echo python3
  fi
}

# What a ready template was made with: the recipe below and the Wine that
# booted it. A template from another Wine is remade: a newer Wine would update
# the prefix on its first boot, rewriting files that the copies share.
# Asking Wine for its version costs a moment on every test, so a template
# also keeps the size and time of Wine's programs, and Wine is asked only
# when those differ.
quibex_template_recipe=4

quibex_template_stamp() {
  echo "recipe $quibex_template_recipe; $(wine --version 2>/dev/null)"
}

quibex_wine_fingerprint() {
  echo "recipe $quibex_template_recipe"
  stat -L -c '%n %s %Y' "$(command -v wine)" "$(command -v wineserver)" 2>/dev/null || true
}

# Whether the prefix was made ready from a template of this stamp.
quibex_prefix_current() {
  local prefix=$1
  [ -f "$prefix/.ready" ] && [ "$(cat "$prefix/.ready")" = "$QUIBEX_TEMPLATE_STAMP" ]
}

# Sets QUIBEX_TEMPLATE_STAMP, asking Wine only when the template's
# fingerprint does not match the installed Wine.
quibex_find_stamp() {
  [ -n "${QUIBEX_TEMPLATE_STAMP:-}" ] && return 0
  local template=$QUIBEX_WINE_ROOT/template
  if [ -f "$template/.ready" ] && [ -f "$template/.wine-fingerprint" ] &&
     [ "$(cat "$template/.wine-fingerprint")" = "$(quibex_wine_fingerprint)" ]; then
    QUIBEX_TEMPLATE_STAMP=$(cat "$template/.ready")
  else
    QUIBEX_TEMPLATE_STAMP=$(quibex_template_stamp)
  fi
  export QUIBEX_TEMPLATE_STAMP
}

# Makes BUILD_DIR/wine/template once, under a lock, so that parallel tests wait
# for one creator. The template is a clean machine: Wine's placeholder
# rpcss.exe and iexplore.exe carry names that the sweep removes, the home
# folders must not lead to the host's home, and drive Z: must not lead to /.
# It reports Windows 7 because it says so, not because that is Wine's default.
# Services that no test uses start on demand only, so that every boot is
# shorter: the event log, the network drivers and Plug and Play. For the same
# reason it has no HID or USB bus (Wine's own devices): each boot would start
# a driver host for them, a quarter of its processor time.
quibex_ensure_template() {
  local template=$QUIBEX_WINE_ROOT/template
  quibex_find_stamp
  quibex_prefix_current "$template" && return 0
  (
    flock 9
    if ! quibex_prefix_current "$template"; then
      rm -rf "$template" "$template.new"
      mkdir -p "$template.new"
      (
        export WINEPREFIX=$template.new
        WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine' /v Version /d win7 /f </dev/null >/dev/null 2>&1
        local service
        for service in Eventlog NDIS nsiproxy PlugPlay; do
          wine reg add "HKLM\\System\\CurrentControlSet\\Services\\$service" /v Start /t REG_DWORD /d 3 /f \
            </dev/null >/dev/null 2>&1
        done
        local bus
        for bus in WINEBUS WINEUSB; do
          wine reg delete "HKLM\\System\\CurrentControlSet\\Enum\\ROOT\\WINE\\$bus" /f </dev/null >/dev/null 2>&1
        done
        wineserver -w </dev/null >/dev/null 2>&1 || true
      )
      grep -q '^"Version"="win7"' "$template.new/user.reg" || {
        echo "wine-env.sh: the template prefix does not report Windows 7" >&2
        exit 1
      }
      ! grep -q '^\[System\\\\CurrentControlSet\\\\Enum\\\\ROOT\\\\WINE\\\\WINE\(BUS\|USB\)' "$template.new/system.reg" || {
        echo "wine-env.sh: the template prefix still has Wine's HID or USB bus" >&2
        exit 1
      }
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
      quibex_wine_fingerprint >"$template.new/.wine-fingerprint"
      echo "$QUIBEX_TEMPLATE_STAMP" >"$template.new/.ready"
      quibex_template_files record "$template.new" "$template.record"
      mv "$template.new" "$template"
    fi
  ) 9>"$QUIBEX_WINE_ROOT/template.lock"
}

# The template's record: every entry's path, type, size, modification time,
# mode, DOS attributes and content (a hash). Nothing may change the template
# once it is made, so the suite compares it with this record at its end.
#   quibex_template_files record DIR RECORD   writes the record of DIR
#   quibex_template_files compare DIR RECORD  names each difference (one line
#                                             each) and fails on any
quibex_template_files() {
  "$(quibex_python)" - "$@" <<'EOF'
import hashlib, json, os, stat, sys

def entries(root):
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            try:
                attributes = os.getxattr(path, "user.DOSATTRIB", follow_symlinks=False).hex()
            except OSError:
                attributes = "none"
            if stat.S_ISREG(info.st_mode):
                digest = hashlib.sha1()
                with open(path, "rb") as file:
                    for block in iter(lambda: file.read(1 << 20), b""):
                        digest.update(block)
                content = digest.hexdigest()
            elif stat.S_ISLNK(info.st_mode):
                content = os.readlink(path)
            else:
                content = ""
            found[os.path.relpath(path, root)] = {
                "type": stat.S_IFMT(info.st_mode), "size": info.st_size, "time": info.st_mtime_ns,
                "mode": stat.S_IMODE(info.st_mode), "attributes": attributes, "content": content}
    return found

action, root, record = sys.argv[1:4]
now = entries(root)
if action == "record":
    with open(record, "w") as file:
        json.dump(now, file, sort_keys=True)
    sys.exit(0)
with open(record) as file:
    before = json.load(file)
differences = 0
for path in sorted(set(before) | set(now)):
    if path not in now:
        what = "gone"
    elif path not in before:
        what = "new"
    else:
        what = ", ".join(field for field in before[path] if before[path][field] != now[path][field])
    if what:
        print(f"the template changed: {path}: {what}", file=sys.stderr)
        differences += 1
sys.exit(1 if differences else 0)
EOF
}

# A copy of the template. Nothing is shared with the template: a hard link
# would share more than the bytes, since a file's times and its DOS
# attributes (Wine keeps them in the user.DOSATTRIB attribute of the inode)
# change in place, and Windows reaches every file of drive C: the program
# clears attributes before it moves a file, and the test kit puts times and
# attributes back. A whole copy of the template costs about a second and its
# size on disk (0.7 GB); a file system that can share blocks (reflink) shares
# them until one side writes.
quibex_copy_template() {
  local prefix=$1
  local template=$QUIBEX_WINE_ROOT/template
  quibex_ensure_template
  mkdir -p "$prefix"
  cp -a --reflink=auto "$template/." "$prefix/"
  quibex_ready_copy "$prefix"
}

# A throwaway prefix in the empty folder PREFIX, which quibex_discard_prefix
# removes: where the kernel lets this kit mount (as root), an overlay whose
# lower layer is the template, so that nothing is copied and every change
# (content, times, attributes, a hard link) lands in the prefix's own upper
# layer, PREFIX.upper, never in the template; elsewhere a whole copy. The
# overlay saves a test program about 0.35 s and 0.7 GB of writes.
quibex_throwaway_prefix() {
  local prefix=$1
  local template=$QUIBEX_WINE_ROOT/template
  quibex_ensure_template
  mkdir -p "$prefix"
  if [ "$(id -u)" = 0 ] && mkdir -p "$prefix.upper" "$prefix.work" &&
     mount -t overlay overlay \
       -o "lowerdir=$template,upperdir=$prefix.upper,workdir=$prefix.work,redirect_dir=on" \
       "$prefix" 2>/dev/null; then
    quibex_ready_copy "$prefix"
  else
    rm -rf "$prefix.upper" "$prefix.work"
    quibex_copy_template "$prefix"
  fi
}

# What every copy of the template gets before its first program.
quibex_ready_copy() {
  local prefix=$1
  quibex_hand_on_hashes "$prefix"
  # Wine's placeholder system32\explorer.exe lies where the Aplore worm puts
  # its Explorer.exe, which Quibex removes under an old Windows version, so
  # headless copies drop it. A copy on a display keeps it: Wine starts its
  # desktop process from exactly that file (without it every window fails
  # with "failed to start explorer c0000034"), and no test on a display runs
  # under an old Windows version.
  if [ -z "${QUIBEX_KEEP_DISPLAY:-}" ]; then
    rm -f "$prefix/drive_c/windows/system32/explorer.exe"
  fi
}

# The processes of a prefix, by the prefix in their environment: the
# wineserver that this kit starts, and every program started in the prefix,
# Wine's own among them. The calling shell is never one of them, nor the
# search itself.
quibex_prefix_processes() {
  local prefix=$1
  (
    unset WINEPREFIX
    grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | grep -vx -e "$$"
  ) || true
}

# Ends a throwaway prefix and removes it. Nothing of it is kept, so its
# processes are killed outright: wineserver -k asks every process to end and
# waits for each, which cost each test program most of a second. The
# wineserver's own folder (its socket and lock, below TMPDIR) goes with it.
quibex_discard_prefix() {
  local prefix=$1 pids pid name stat server_dir= alive
  # A second look finds what a dying process started.
  for _ in 1 2; do
    pids=$(quibex_prefix_processes "$prefix")
    [ -n "$pids" ] || break
    for pid in $pids; do
      read -r name 2>/dev/null <"/proc/$pid/comm" || continue
      case $name in
        wineserver*) server_dir=$(readlink "/proc/$pid/cwd" 2>/dev/null) || true ;;
      esac
    done
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null || true
    # A killed process may still be closing its files: the prefix goes once
    # each is gone or only waits to be reaped (state Z).
    for _ in {1..100}; do
      alive=
      for pid in $pids; do
        read -r stat 2>/dev/null <"/proc/$pid/stat" || continue
        stat=${stat##*) }
        if [ "${stat:0:1}" != Z ]; then
          alive=1
          break
        fi
      done
      [ -z "$alive" ] && break
      sleep 0.05
    done
  done
  case $server_dir in
    "$TMPDIR"/wine-*/server-*) rm -rf "$server_dir" ;;
  esac
  # An overlay goes with its layers; a killed process may hold it a moment.
  if mountpoint -q "$prefix" 2>/dev/null; then
    umount "$prefix" 2>/dev/null || umount -l "$prefix" 2>/dev/null || true
  fi
  if mountpoint -q "$prefix" 2>/dev/null; then
    echo "wine-env.sh: cannot unmount $prefix; it stays" >&2
    return 0
  fi
  rm -rf "$prefix" "$prefix.upper" "$prefix.work"
}

# The test programs take the hash of each of Windows' own files when they
# start, to tell later whether a test changed it: for a copy made a moment
# ago that is the template's content, which its record holds. The record's
# hashes go into C:\qbx\own-files.hashes of the copy, with what Windows sees
# of each copied file (file id, change and write times, size): a file that
# anything changed since the copy no longer matches its line and is read.
# A file whose size or write time differs from the record is left out.
quibex_hand_on_hashes() {
  local prefix=$1
  [ -f "$QUIBEX_WINE_ROOT/template.record" ] || return 0
  mkdir -p "$prefix/drive_c/qbx"
  "$(quibex_python)" - "$QUIBEX_WINE_ROOT/template.record" "$prefix" <<'EOF'
import json, os, stat, sys

record_file, prefix = sys.argv[1:3]
with open(record_file) as file:
    record = json.load(file)
# Windows counts 100 ns ticks from 1601.
def ticks(nanoseconds):
    return (nanoseconds // 1000000000 + 11644473600) * 10000000 + nanoseconds % 1000000000 // 100
lines = []
for path, entry in record.items():
    if not path.startswith("drive_c/") or path.startswith("drive_c/qbx/") or entry["type"] != stat.S_IFREG:
        continue
    try:
        info = os.lstat(os.path.join(prefix, path))
    except OSError:
        continue
    if not stat.S_ISREG(info.st_mode) or info.st_size != entry["size"] or info.st_mtime_ns != entry["time"]:
        continue
    name = "c:\\" + path[len("drive_c/"):].replace("/", "\\").lower()
    lines.append(f"{info.st_ino} {ticks(info.st_ctime_ns)} {ticks(info.st_mtime_ns)} {info.st_size} "
                 f"{entry['content']} {name}\n")
with open(os.path.join(prefix, "drive_c", "qbx", "own-files.hashes"), "w", encoding="utf-8") as file:
    file.writelines(lines)
EOF
}

# Makes a prefix from the template unless it is there already.
quibex_ensure_prefix() {
  local prefix=$1
  quibex_ensure_template
  quibex_prefix_current "$prefix" && return 0
  (
    flock 8
    if ! quibex_prefix_current "$prefix"; then
      rm -rf "$prefix" "$prefix.new"
      quibex_copy_template "$prefix.new"
      mv "$prefix.new" "$prefix"
    fi
  ) 8>"$prefix.lock"
}

# Links the program, Quibex.exe and the test programs and DLLs into a folder
# of the prefix.
quibex_link_programs() {
  local build=$1 program=$2 target=$3
  local file name files=() seen=" "
  for file in "$program" "$build/Quibex.exe" "$build"/tests/bin/*.exe "$build"/tests/bin/*.dll; do
    name=${file##*/}
    [ -f "$file" ] && [ ! -e "$target/$name" ] || continue
    case $seen in *" $name "*) continue ;; esac
    seen+="$name "
    files+=("$file")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  ln -- "${files[@]}" "$target/" 2>/dev/null || cp --remove-destination -- "${files[@]}" "$target/"
}

# Starts the prefix's wineserver and Wine's own background processes with no
# link to our output: otherwise they hold CTest's pipe open and every test
# waits for them.
quibex_start_wineserver() {
  # Status 2 means that the prefix has a running wineserver already.
  wineserver -p30 </dev/null >/dev/null 2>&1 || true
  wine wineboot </dev/null >/dev/null 2>&1 || true
}
