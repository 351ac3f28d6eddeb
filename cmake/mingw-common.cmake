# Shared part of the two mingw-w64 toolchains (posix thread model).
set(CMAKE_C_COMPILER ${QORV_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QORV_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QORV_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${QORV_TRIPLE}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${QORV_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Every test program runs through Wine in the tree's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
# No mingw runtime DLLs beside the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
