# The login view, the page table and the reconnect thread of the monitoring program: target
# `monitor_login`. Included by the monitoring program's build and by its tests; defined once.
include(${CMAKE_CURRENT_LIST_DIR}/credentials.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../pages/sensors.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../pages/basic_pages.cmake)
if(NOT TARGET monitor_login)
  add_library(monitor_login STATIC
    ${CMAKE_CURRENT_LIST_DIR}/CLogin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Reconnect.cpp)
  target_include_directories(monitor_login PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(monitor_login PUBLIC
    basic_pages sensors monitor_pages monitor_controls monitor_frame credentials wmiaccess classlib)
endif()
