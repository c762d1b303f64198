# The Windows build (cmake/toolchains/mingw-w64-x86_64.cmake): the parts whose platform
# layers have their Windows implementation so far, with their tests. Every program is
# linked statically, so that Wine (or a Windows machine) needs nothing copied beside it.
# GoogleTest is built from the sources Debian ships (libgtest-dev), for this target.
add_link_options(-static -static-libgcc -static-libstdc++)

set(KT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${KT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()
include(GoogleTest)
include(cmake/Components.cmake)

add_subdirectory(common)
add_subdirectory(platform/profile)
add_subdirectory(platform/system)
add_subdirectory(tambrel/driver)
