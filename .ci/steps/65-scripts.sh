#!/usr/bin/env bash
# Scripts that cannot rot. Every shell script of the repository parses (bash -n) and has no error
# that shellcheck finds (bash -n alone passes a `[` without its `]`: `[` is a command); every
# Python script parses; and every benchmark runs for a moment through scripts/bench's own
# functions (scripts/bench --smoke, on the Release build that 60-bench-build.sh made; it writes
# nothing into docs/). A script is a file named .sh or .py, or one whose first line starts it
# with bash, sh or python.
set -euo pipefail
source scripts/lib/apt.sh
ensure_packages git shellcheck python3

shell=()
python=()
while IFS= read -r -d '' file; do
  case "$file" in
    *.sh) shell+=("$file") ;;
    *.py) python+=("$file") ;;
    *) case "$(head -n 1 "$file" | tr -d '\0')" in
         '#!'*bash*|'#!'*/sh|'#!'*/sh' '*) shell+=("$file") ;;
         '#!'*python*) python+=("$file") ;;
       esac ;;
  esac
done < <(git ls-files -z)
echo "${#shell[@]} shell scripts, ${#python[@]} Python scripts"
for file in "${shell[@]}"; do bash -n "$file"; done
# Every file as bash, the sourced ones (no #! line) too; errors only, not style.
shellcheck --shell=bash --severity=error "${shell[@]}"
# Parsed only, so that no bytecode is written into the tree.
python3 -c 'import ast, sys
for path in sys.argv[1:]:
    ast.parse(open(path, "rb").read(), path)' "${python[@]}"

bash scripts/bench --smoke
