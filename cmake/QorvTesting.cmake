# GoogleTest from the distribution's sources, built with this tree's cross compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# The test framework and the tests' own sources are compiled with light optimisation: they
# build in about half the time, and the code under test keeps the build type's.
set(QORV_TEST_OPTIMISATION -O1)
foreach(lib gtest gtest_main gmock gmock_main)
  target_compile_options(${lib} PRIVATE ${QORV_TEST_OPTIMISATION})
endforeach()

# qorv_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...] [SKIPPABLE] [DESK])
# One ctest entry per test program; ctest runs it through Wine (the toolchain's emulator).
# SKIPPABLE: a skip in the program means that this machine cannot run that test; the entry is
# then reported as skipped (tests/SkippableMain.cpp), not as passed. DESK: the program moves the
# cursor or the keyboard focus, so it runs on a desk of its own (below).
function(qorv_add_test name)
  cmake_parse_arguments(T "SKIPPABLE;DESK" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_SKIPPABLE)
    add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/SkippableMain.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_options(${name} PRIVATE ${QORV_TEST_OPTIMISATION})
  if(T_DESK)
    add_test(NAME ${name} COMMAND ${QORV_DESK} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_brief=1)
    qorv_desk_test(${name})
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "unit;${QORV_ARCH};${T_LABELS}")
endfunction()

# Tests that drive windows through the X server (the cursor, the keyboard focus, the prefix's
# Wine desktop) run on a desk of their own, a Wine prefix and a display that no other test uses
# meanwhile (scripts/desk, which their command starts with; tests/desks.json names the desks):
# side by side, and beside the other tests.
set(QORV_DESK ${PROJECT_SOURCE_DIR}/scripts/desk)
# The option of scripts/desk that registers this tree's simulator locator DLL in the desk's prefix.
if(QORV_ARCH STREQUAL "x86_64")
  set(QORV_DESK_LOCATOR --dll64)
else()
  set(QORV_DESK_LOCATOR --dll32)
endif()
function(qorv_desk_test name)
  set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "desk:1")
endfunction()
