# The pages of the page set beyond the temperature and fan pages, each with its own Detect:
# target `basic_pages`. Defined once.
include(${CMAKE_CURRENT_LIST_DIR}/../app/credentials.cmake)
if(NOT TARGET monitor_controls)
  include(${CMAKE_CURRENT_LIST_DIR}/../controls/controls.cmake)
endif()
if(NOT TARGET monitor_pages)
  include(${CMAKE_CURRENT_LIST_DIR}/pages.cmake)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/power.cmake)
if(NOT TARGET basic_pages)
  add_library(basic_pages STATIC
    ${CMAKE_CURRENT_LIST_DIR}/CVoltagePage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CWdtPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Watchdog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CDioPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DioPins.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CSmartFanPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmartFans.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CLogPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SetupSwitches.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CBeepPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CCpuPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CpuInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CpuProbe.cpp)
  target_include_directories(basic_pages PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(basic_pages PUBLIC monitor_pages monitor_controls power_page credentials wmiaccess classlib)
endif()
