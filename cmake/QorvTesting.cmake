# GoogleTest from the distribution's sources, built with this tree's cross compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# qorv_add_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...] [SKIPPABLE])
# One ctest entry per test program; ctest runs it through Wine (the toolchain's emulator).
# SKIPPABLE: a skip in the program means that this machine cannot run that test; the entry is
# then reported as skipped (tests/SkippableMain.cpp), not as passed.
function(qorv_add_test name)
  cmake_parse_arguments(T "SKIPPABLE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_SKIPPABLE)
    add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/SkippableMain.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "unit;${QORV_ARCH};${T_LABELS}")
endfunction()
