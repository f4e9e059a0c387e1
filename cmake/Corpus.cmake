# QBS_CORPUS_DIR: bitmaps from encoders outside the project, for the corpus tests in tests/ and
# fuzz/. The default is the environment variable of that name, else the corpus in ../shared beside
# the project, as for the scripts (scripts/lib/corpus.sh). Where the folder is absent those tests
# skip, except under CI=true, which must run them and stops here instead.
if(DEFINED ENV{QBS_CORPUS_DIR})
  set(qbs_corpus_default "$ENV{QBS_CORPUS_DIR}")
else()
  set(qbs_corpus_default "${PROJECT_SOURCE_DIR}/../shared/corpus/bmpsuite")
endif()
set(QBS_CORPUS_DIR "${qbs_corpus_default}" CACHE PATH
    "Folder of bitmaps from outside encoders for the corpus tests")
if(NOT IS_DIRECTORY "${QBS_CORPUS_DIR}")
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "No bitmap corpus at ${QBS_CORPUS_DIR}, and CI must run the corpus "
                        "tests: set QBS_CORPUS_DIR to the folder.")
  endif()
  message(STATUS "No bitmap corpus at ${QBS_CORPUS_DIR}: the corpus tests will be skipped "
                 "(set QBS_CORPUS_DIR to the folder)")
endif()
