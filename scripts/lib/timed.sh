# timed LABEL COMMAND...: runs COMMAND in this shell and then prints
#   "=== LABEL: passed in W s, CPU C s ===" (or "FAILED (status N)"),
# W being its wall time and C its CPU time: user + system of every process it waited for (a
# daemon that it starts and nobody waits for, as a persistent wine server, is not in it). Sets
# timed_wall, timed_user and timed_sys (milliseconds) and timed_status, and returns that status.
# timed_seconds MS prints MS as seconds with one decimal.

timed_seconds() { printf '%d.%d' $(($1 / 1000)) $(($1 % 1000 / 100)); }

# `times` must run in this shell: a subshell's children are others.
_timed_children_cpu() {
  local file line
  file=$(mktemp)
  times >"$file"
  line=$(tail -1 "$file")
  rm -f "$file"
  _timed_user=0 _timed_sys=0
  [[ $line =~ ^([0-9]+)m([0-9]+)\.([0-9]+)s\ ([0-9]+)m([0-9]+)\.([0-9]+)s$ ]] || return 0
  local r=("${BASH_REMATCH[@]}")
  _timed_user=$(( (10#${r[1]} * 60 + 10#${r[2]}) * 1000 + 10#${r[3]:0:3} ))
  _timed_sys=$(( (10#${r[4]} * 60 + 10#${r[5]}) * 1000 + 10#${r[6]:0:3} ))
}

timed() {
  local label=$1 start user0 sys0
  shift
  _timed_children_cpu
  user0=$_timed_user sys0=$_timed_sys
  start=${EPOCHREALTIME/./}
  timed_status=0
  "$@" || timed_status=$?
  timed_wall=$(( (${EPOCHREALTIME/./} - start) / 1000 ))
  _timed_children_cpu
  timed_user=$((_timed_user - user0)) timed_sys=$((_timed_sys - sys0))
  local verdict=passed
  [ "$timed_status" -eq 0 ] || verdict="FAILED (status $timed_status)"
  echo "=== $label: $verdict in $(timed_seconds "$timed_wall") s," \
       "CPU $(timed_seconds $((timed_user + timed_sys))) s ==="
  return "$timed_status"
}
