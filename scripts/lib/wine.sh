# Wine for the windows-x64 target, set up to run console programs on a machine with no display,
# also as root: one prefix per build folder, no dialogs, no debug output.
#
# wine_setup BUILD_DIR: exports WINE, WINEPREFIX and the quiet settings, creates the prefix on first
# use and starts a persistent wineserver, so that each later program starts in a fraction of a
# second instead of seconds. wine_teardown stops that server.

wine_setup() {
  local build_dir=$1
  WINE=""
  local candidate
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then WINE=$candidate; break; fi
  done
  [ -n "$WINE" ] || { echo "wine: not found (install wine64)" >&2; return 1; }
  WINESERVER=$(dirname "$WINE")/wineserver
  [ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)
  mkdir -p "$build_dir"
  export WINE WINESERVER
  export WINEPREFIX="$(cd "$build_dir" && pwd)/wineprefix"
  export WINEDEBUG=-all
  # No Mono or Gecko install prompts, no desktop menu entries.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  unset DISPLAY WAYLAND_DISPLAY

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    local attempt
    for attempt in 1 2; do
      echo "wine: creating prefix $WINEPREFIX"
      if timeout 300 "$WINE" wineboot --init </dev/null >"$build_dir/wineboot.log" 2>&1 &&
         timeout 120 "$WINESERVER" -w && [ -f "$WINEPREFIX/system.reg" ]; then
        break
      fi
      # A first start that was cut off leaves a half-made prefix; start over once.
      "$WINESERVER" -k 2>/dev/null || true
      rm -rf "$WINEPREFIX"
      [ "$attempt" -eq 2 ] && { echo "wine: wineboot failed, see $build_dir/wineboot.log" >&2; return 1; }
    done
  fi
  # Already running for this prefix is fine too.
  "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
  # The first program starts wine's background services, which inherit its standard streams and
  # outlive it: started under a pipe, they would hold the pipe open and a reader such as CTest's
  # test discovery would wait for its end until it times out. Start them here, on /dev/null.
  timeout 120 "$WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

wine_teardown() {
  [ -n "${WINESERVER:-}" ] && [ -n "${WINEPREFIX:-}" ] && "$WINESERVER" -k 2>/dev/null || true
}
