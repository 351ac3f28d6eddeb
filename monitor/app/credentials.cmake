# The settings file and the stored credentials of the monitoring program: target `credentials`.
# Included by the monitoring program's build and by its tests; defined once.
if(NOT TARGET credentials)
  add_library(credentials STATIC
    ${CMAKE_CURRENT_LIST_DIR}/CredentialKey.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CredentialStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsFile.cpp)
  target_include_directories(credentials PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(credentials PUBLIC qorv_crypto bcrypt advapi32)
endif()
