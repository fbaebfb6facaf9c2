# The 64-bit pieces come from a second build of this source tree with the x86_64 toolchain, made
# as part of the windows build; their files land beside the 32-bit ones.
include(ExternalProject)

set(NUMORA_WIN64_FILES ${NUMORA_BIN_DIR}/Numora64.DLL ${NUMORA_BIN_DIR}/Numora64.exe)
set(NUMORA_WINE_PROGS64_DIR ${CMAKE_BINARY_DIR}/tests/wine/progs64)

ExternalProject_Add(numora_win64
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/win64
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-x86_64.cmake
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DNUMORA_WIN64_PART=ON
             -DNUMORA_BIN_DIR=${NUMORA_BIN_DIR}
             -DNUMORA_WINE_PROGS64_DIR=${NUMORA_WINE_PROGS64_DIR}
  # A small build: two jobs keep it from crowding the outer one.
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j2
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${NUMORA_WIN64_FILES})
