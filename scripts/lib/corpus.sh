# The bitmap corpus from encoders outside the project: QBS_CORPUS_DIR from the environment, else
# ../shared/corpus/bmpsuite beside the project, as for the CMake cache variable of the same name.
QBS_CORPUS_DIR=${QBS_CORPUS_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/../shared/corpus/bmpsuite}

# corpus_present WHAT_INSTEAD: true where the corpus is; elsewhere says so and what the caller does
# instead, and is false. Under CI=true, which must check the corpus, its absence ends the script.
corpus_present() {
  [ -d "$QBS_CORPUS_DIR" ] && return 0
  if [ "${CI:-}" = true ]; then
    echo "error: no bitmap corpus at $QBS_CORPUS_DIR, and CI must check it: set QBS_CORPUS_DIR" >&2
    exit 1
  fi
  echo "note: no bitmap corpus at $QBS_CORPUS_DIR (set QBS_CORPUS_DIR); $1"
  return 1
}
