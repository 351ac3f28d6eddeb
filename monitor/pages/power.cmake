# The power page (CPowerPage), its Wake-on-LAN dialog (CPowerOn) and its power and liveness
# threads: target `power_page`. Defined once. The dialog reads the login view's server address
# (monitor_login, which holds the page set in turn).
if(NOT TARGET monitor_controls)
  include(${CMAKE_CURRENT_LIST_DIR}/../controls/controls.cmake)
endif()
if(NOT TARGET monitor_pages)
  include(${CMAKE_CURRENT_LIST_DIR}/pages.cmake)
endif()
if(NOT TARGET power_page)
  add_library(power_page STATIC
    ${CMAKE_CURRENT_LIST_DIR}/CPowerPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CPowerOn.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PowerThreads.cpp)
  target_include_directories(power_page PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(power_page PUBLIC
    monitor_pages monitor_controls monitor_login wakepacket wmiaccess classlib ws2_32)
endif()
