# The page framework (Cpage) and the state the pages share.
if(NOT TARGET monitor_controls)
  include(${CMAKE_CURRENT_LIST_DIR}/../controls/controls.cmake)
endif()
set(QORV_PAGES_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(monitor_pages STATIC
  ${QORV_PAGES_DIR}/Cpage.cpp
  ${QORV_PAGES_DIR}/ConnectionLoss.cpp
  ${QORV_PAGES_DIR}/DecimalText.cpp
  ${QORV_PAGES_DIR}/PageState.cpp)
target_include_directories(monitor_pages PUBLIC
  ${QORV_PAGES_DIR} ${QORV_PAGES_DIR}/../app ${QORV_PAGES_DIR}/../resources)
target_link_libraries(monitor_pages PUBLIC monitor_controls monitor_frame classlib wmiaccess gdiplus)
