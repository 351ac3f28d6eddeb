# Read by ctest before it runs any test of the tree: every test runs in the tests' own Wine
# prefixes (the same that scripts/test ends at its exit), never in the prefixes of the user's
# scripts/run, scripts/trellan and simulator service, whose Wine servers, desktop and service
# go on untouched whatever the tests do. A test that needs a prefix of its own sets it itself.
get_filename_component(qorv_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(ENV{QORV_WINEPREFIX} "${qorv_root}/build/wineprefix-test")
set(ENV{QORV_SIM_WINEPREFIX} "${qorv_root}/build/wineprefix-test-sim")
