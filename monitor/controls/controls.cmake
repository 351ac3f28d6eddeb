# The skinned controls: CMyButton, CMyCheckBox, CMyEDIT. They draw into the frame that the
# main window composes (monitor_frame: g_pGraphics, the repaint request).
set(QORV_CONTROLS_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(monitor_controls STATIC
  ${QORV_CONTROLS_DIR}/SkinControl.cpp
  ${QORV_CONTROLS_DIR}/CMyButton.cpp
  ${QORV_CONTROLS_DIR}/CMyCheckBox.cpp
  ${QORV_CONTROLS_DIR}/CMyEDIT.cpp)
target_include_directories(monitor_controls PUBLIC
  ${QORV_CONTROLS_DIR} ${QORV_CONTROLS_DIR}/../app ${QORV_CONTROLS_DIR}/../resources)
target_link_libraries(monitor_controls PUBLIC monitor_frame classlib gdiplus)
