# Wine for the Windows targets, set up to run console programs on a machine with no display, also
# as root: one prefix per build folder, no dialogs, no debug output but wine's errors.
#
# wine_setup BUILD_DIR win64|win32: exports WINE (the loader for 64- or 32-bit programs), WINESERVER,
# WINEARCH, WINEPREFIX (BUILD_DIR/wineprefix) and the quiet settings, sets wine_command to the
# command that runs a program of the prefix; creates the prefix when there
# is none or when the one there does not start, and starts a persistent wineserver for it, so that
# each later program starts in a fraction of a second instead of seconds. wine_teardown stops every
# server that wine_setup started. The Windows builds' CTest runs do the same through
# scripts/lib/wine-server, around all their tests.

wine_started=()

# Debian's wine keeps a prefix's server socket under TMPDIR ($TMPDIR/wine-XXXXXX/server-DEV-INODE):
# a program started with another TMPDIR finds no server and starts a second one for the same
# prefix, which breaks the programs of both. Every wine program and server runs with this one.
wine_tmpdir=/tmp

# Wine's own errors, and nothing else of its debug output, reach a program's standard error. No
# program of ours makes wine report one, so where wine fails a program, its test shows why;
# WINEDEBUG=-all left such a program exiting at once with status 1 and no word (below).
wine_debug=-all,err+all

# Debian's wine runs without its preloader, so nothing keeps free the address of every Windows
# program's shared user data (0x7ffe0000) before the kernel puts the loader's heap at a random
# address up to 1 GB above it, which covers that address about once in tens of thousands of
# starts. That program then exits with status 1 before it starts ("failed to map the shared user
# data"). Without address randomization the heap starts right after the loader, 48 MB below.
wine_norandom=(setarch -R)

# Runs one trivial program in the prefix. The first program starts wine's background services,
# which inherit its standard streams and outlive it: started under a pipe, they would hold the pipe
# open and a reader such as CTest's test discovery would wait for its end until it times out. So
# this runs on /dev/null, before anything else. The timeouts here signal the program and all it
# started (timeout's process group), with a KILL 10 s after the TERM for one that ignores it.
wine_starts() {
  timeout -k 10 120 "${wine_command[@]}" cmd.exe /c exit </dev/null >/dev/null 2>&1
}

wine_create_prefix() {
  local build_dir=$1 attempt
  for attempt in 1 2; do
    echo "wine: creating prefix $WINEPREFIX ($WINEARCH)"
    TMPDIR=$wine_tmpdir "$WINESERVER" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    if timeout -k 10 300 "${wine_command[@]}" wineboot --init </dev/null >"$build_dir/wineboot.log" 2>&1 &&
       TMPDIR=$wine_tmpdir timeout -k 10 120 "$WINESERVER" -w && [ -f "$WINEPREFIX/system.reg" ]; then
      return 0
    fi
    # A first start that was cut off leaves a half-made prefix; start over once.
  done
  echo "wine: wineboot failed, see $build_dir/wineboot.log" >&2
  return 1
}

# wine_setup_loader win64|win32: sets WINE, WINESERVER and wine_command.
wine_setup_loader() {
  local candidates candidate
  case $1 in
    win64) candidates=(/usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)") ;;
    # Debian's wine32 (wine32:i386) installs the 32-bit loader as /usr/lib/wine/wine.
    win32) candidates=(/usr/lib/wine/wine "$(command -v wine || true)") ;;
    *) echo "wine_setup: expected win64 or win32, not '$1'" >&2; return 2 ;;
  esac
  WINE=""
  for candidate in "${candidates[@]}"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then WINE=$candidate; break; fi
  done
  [ -n "$WINE" ] || { echo "wine: no $1 loader (install wine64, or wine32:i386)" >&2; return 1; }
  WINESERVER=$(dirname "$WINE")/wineserver
  [ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)
  wine_command=(env TMPDIR="$wine_tmpdir" "${wine_norandom[@]}" "$WINE")
}

wine_setup() {
  local build_dir=$1
  wine_setup_loader "$2" || return
  mkdir -p "$build_dir"
  export WINE WINESERVER
  export WINEARCH=$2
  export WINEPREFIX="$(cd "$build_dir" && pwd)/wineprefix"
  export WINEDEBUG=$wine_debug
  # No Mono or Gecko install prompts, no desktop menu entries.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY

  # A prefix stops starting when it was made for the other architecture, or by a wine that has
  # changed since (installing wine32 beside wine64 changes how a 64-bit prefix starts): such a
  # prefix holds nothing worth keeping, so it is made anew.
  if [ -f "$WINEPREFIX/system.reg" ]; then
    wine_persistent_server
    wine_starts && return 0
    echo "wine: prefix $WINEPREFIX does not start"
  fi
  wine_create_prefix "$build_dir" || return 1
  wine_persistent_server
  wine_starts || { echo "wine: the new prefix $WINEPREFIX does not start" >&2; return 1; }
}

# A server that a program starts for itself lives only as long as the programs: Debian's wineserver
# wrapper passes -p0, so it exits the moment the last one ends, and a program that connects while it
# exits dies with "wine client error:0: recvmsg: Connection reset by peer". Tests that start many
# short programs side by side meet that moment again and again, and every new server restarts the
# prefix's services too. So whatever server runs is replaced by one that stays until it is killed.
wine_persistent_server() {
  TMPDIR=$wine_tmpdir "$WINESERVER" -k 2>/dev/null || true
  TMPDIR=$wine_tmpdir "$WINESERVER" -w 2>/dev/null || true
  TMPDIR=$wine_tmpdir "$WINESERVER" -p </dev/null >/dev/null 2>&1 || echo "wine: no persistent wineserver started" >&2
  wine_started+=("$WINESERVER|$WINEPREFIX")
}

wine_teardown() {
  local started
  for started in "${wine_started[@]}"; do
    TMPDIR=$wine_tmpdir WINEPREFIX=${started#*|} "${started%%|*}" -k 2>/dev/null || true
  done
  wine_started=()
}
