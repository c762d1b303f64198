# The Windows build (cmake/toolchains/mingw-w64-x86_64.cmake): the parts whose platform
# layers have their Windows implementation so far, with their tests. Every program is
# linked statically, so that Wine (or a Windows machine) needs nothing copied beside it.
# GoogleTest is built from the sources Debian ships (libgtest-dev), for this target.
add_link_options(-static -static-libgcc -static-libstdc++)

set(KT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${KT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_language(RC)

# Type libraries: compiled by the platform's IDL compiler from the definitions kept beside
# the sources, which import the platform's own (oaidl.idl, stdole2.tlb).
find_program(KT_WIDL NAMES x86_64-w64-mingw32-widl widl REQUIRED)
set(KT_WIDL_INCLUDE /usr/include/wine/wine/windows CACHE PATH "The platform's IDL files (oaidl.idl)")
set(KT_WIDL_LIBRARIES /usr/lib/x86_64-linux-gnu/wine/x86_64-windows CACHE PATH "The platform's stdole2.tlb")

# kt_type_library(TARGET IDL [IMPORTED_TLB_TARGET...]): builds bin/<IDL's name>.tlb from
# IDL, which may import the definitions beside it and the libraries built before it.
function(kt_type_library target idl)
  get_filename_component(base ${idl} NAME_WE)
  set(tlb ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${base}.tlb)
  set(imported)
  foreach(other ${ARGN})
    get_target_property(otherTlb ${other} KT_TYPE_LIBRARY)
    list(APPEND imported ${otherTlb})
  endforeach()
  add_custom_command(OUTPUT ${tlb}
    COMMAND ${KT_WIDL} --win64 -t -T ${tlb} -I${KT_WIDL_INCLUDE} -I${CMAKE_CURRENT_SOURCE_DIR}
      -L${KT_WIDL_LIBRARIES} -L${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${CMAKE_CURRENT_SOURCE_DIR}/${idl}
    DEPENDS ${idl} ${imported}
    COMMENT "Compiling the type library ${base}.tlb"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${tlb})
  set_target_properties(${target} PROPERTIES KT_TYPE_LIBRARY ${tlb})
endfunction()

# kt_embed_type_library(PROGRAM TLB_TARGET): the type library as the program's TYPELIB
# resource 1, from which it registers it.
function(kt_embed_type_library program tlbTarget)
  get_target_property(tlb ${tlbTarget} KT_TYPE_LIBRARY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${program}_typelib.rc)
  file(WRITE ${rc} "1 TYPELIB \"${tlb}\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${tlb})
  target_sources(${program} PRIVATE ${rc})
  add_dependencies(${program} ${tlbTarget})
endfunction()

# Tests that register servers or type libraries share the Wine prefix's registry: they
# hold the resource lock "com_registry" (kt_test LOCKS), so that none unregisters what
# another is using.
enable_testing()
include(GoogleTest)
include(cmake/Components.cmake)

add_subdirectory(common)
add_subdirectory(platform/profile)
add_subdirectory(platform/system)
add_subdirectory(platform/automation)
add_subdirectory(karvo/interfaces)
add_subdirectory(karvo/model)
add_subdirectory(karvo/session)
add_subdirectory(karvo/proeadapter)
add_subdirectory(karvo/karvo)
add_subdirectory(karvo/tests)
add_subdirectory(tambrel/client)
add_subdirectory(tambrel/trail)
add_subdirectory(tambrel/designator)
add_subdirectory(tambrel/driver)
add_subdirectory(peers/cadobjects)
add_subdirectory(peers/genericcad)
add_subdirectory(peers/watchdog)
add_subdirectory(platform/toolkit)
add_subdirectory(peers/xtop)
