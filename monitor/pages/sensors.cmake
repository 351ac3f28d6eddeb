# The temperature and fan pages (CTempPage, CFanPage) and their shared sensor rows (limit
# test, polling step, settings, hourly log; window-free, so that they are tested without a
# page): target `sensors`. Defined once.
include(${CMAKE_CURRENT_LIST_DIR}/../app/credentials.cmake)
if(NOT TARGET monitor_controls)
  include(${CMAKE_CURRENT_LIST_DIR}/../controls/controls.cmake)
endif()
if(NOT TARGET monitor_pages)
  include(${CMAKE_CURRENT_LIST_DIR}/pages.cmake)
endif()
if(NOT TARGET sensors)
  add_library(sensors STATIC
    ${CMAKE_CURRENT_LIST_DIR}/SensorKind.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SensorLog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SensorRows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SensorPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CTempPage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFanPage.cpp)
  target_include_directories(sensors PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(sensors PUBLIC monitor_pages monitor_controls wmiaccess classlib credentials)
endif()
