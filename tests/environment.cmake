# Read by ctest before it runs any test of the tree: every test runs in the tests' own Wine
# prefixes (the same that scripts/test ends at its exit), never in the prefixes of the user's
# scripts/run, scripts/trellan and simulator service, whose Wine servers, desktop and service
# go on untouched whatever the tests do. A test that needs a prefix of its own sets it itself.
get_filename_component(qorv_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(ENV{QORV_WINEPREFIX} "${qorv_root}/build/wineprefix-test")
set(ENV{QORV_SIM_WINEPREFIX} "${qorv_root}/build/wineprefix-test-sim")

# A ctest started by hand while scripts/test runs in the tree would lose its programs at that
# run's end: it is refused. Otherwise it holds scripts/test's lock (of its level, as
# scripts/test reckons it), shared, for its life, so that no scripts/test starts meanwhile, and
# gives its tests a run mark of its own (a scripts/test that one of them starts is theirs).
# Once per ctest: this file is read for every folder of the tree.
get_property(qorv_checked GLOBAL PROPERTY QORV_TEST_LOCK_CHECKED)
if(NOT qorv_checked)
  set_property(GLOBAL PROPERTY QORV_TEST_LOCK_CHECKED 1)
  execute_process(COMMAND sh -c [[
    ctest=$PPID
    outer=${QORV_TEST_RUN%%.*}
    # The ctest of the scripts/test run its mark names: that run holds the lock.
    [ -n "$outer" ] && [ "$(ps -o ppid= -p "$ctest" | tr -d ' ')" = "$outer" ] && exit 0
    lock=$1/build/.scripts-test${outer:+-in-$outer}.lock
    mkdir -p "$1/build"
    exec 8>>"$lock"
    flock -n -s 8 || { cat "$lock"; exit 1; }
    (while kill -0 "$ctest" 2>/dev/null; do sleep 1; done) </dev/null >/dev/null 2>&1 &
    echo "$ctest"
    ]] sh "${qorv_root}"
    RESULT_VARIABLE qorv_refused OUTPUT_VARIABLE qorv_ctest OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(qorv_refused)
    message(FATAL_ERROR "scripts/test (pid ${qorv_ctest}) is running this tree's tests; at its end it ends "
      "what runs in the tests' Wine prefixes and on its display, this ctest's programs too: wait for it to end")
  endif()
  if(qorv_ctest)
    set(ENV{QORV_TEST_RUN} "${qorv_ctest}.ctest")
  endif()
endif()
