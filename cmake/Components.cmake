# kt_test(NAME SOURCES... LIBS ... [DEPENDS ...] [LOCKS ...]): one GoogleTest executable,
# registered with CTest. Tests run from the build tree; executables they spawn are found
# through KT_BIN_DIR, which every test receives in its environment. LOCKS names CTest
# resource locks every test of the executable holds. Tests that start the CAD stand-in
# need none: a verification run looks at every process of its CAD system's name, so the
# tests that verify run the stand-in under a name of their own.
function(kt_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEPENDS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  set(locks)
  if(T_LOCKS)
    set(locks RESOURCE_LOCK "${T_LOCKS}")
  endif()
  # A cross build lists its tests when ctest runs, under the emulator, not while building.
  set(discovery)
  if(CMAKE_CROSSCOMPILING)
    set(discovery DISCOVERY_MODE PRE_TEST)
  endif()
  # Named after the executable too, so that `ctest -R <executable>` finds its tests.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 30
    ${discovery}
    PROPERTIES ENVIRONMENT "KT_BIN_DIR=${CMAKE_BINARY_DIR}/bin" TIMEOUT 120 ${locks})
endfunction()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# kt_on_demand_server(TARGET): a server that activation starts for a client. Linking the
# C++ runtime statically spares it the dynamic relocations of libstdc++ at every start
# (about a millisecond here), which is most of what a start costs. Sanitizer builds keep
# the shared runtime, which the sanitizers expect.
function(kt_on_demand_server target)
  if(NOT KT_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
