# Helpers shared by the folders' CMakeLists.

# kv_module(<target> <file name>): a shared object of the suite with the file
# name the other modules load it by (e.g. KMF40.dll), placed in bin/.
function(kv_module target file_name)
  get_filename_component(stem "${file_name}" NAME_WLE)
  get_filename_component(ext "${file_name}" LAST_EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${stem}" SUFFIX "${ext}")
endfunction()

# kv_test(<name> LABEL <label> SOURCES ... [LIBS ...] [QT])
# A GoogleTest program in tests/ of the build tree, registered with CTest under
# the folder's label. QT gives it the main that starts Qt offscreen.
function(kv_test name)
  cmake_parse_arguments(T "QT" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE kv_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "$ORIGIN/../bin")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KAVREN_TEST=1")
endfunction()

# kv_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program in bench/.
function(kv_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks
    BUILD_RPATH "$ORIGIN/../bin")
endfunction()

# kv_resource_library(<target> FILE <Name.dll> SCRIPT <file.rc>
#                     [INCLUDES <folder>...] [SOURCES <file>...] [DEPENDS <file>...])
# A resource library: kvrc compiles the script (with #include looked up in
# INCLUDES) into the library's resource directory, built with any SOURCES into
# the shared object FILE in bin/. A script error fails the build with
# file:line messages. Headers the script includes are tracked through kvrc's
# depfile; DEPENDS names further files (images, ...) it reads.
function(kv_resource_library target)
  cmake_parse_arguments(R "" "FILE;SCRIPT" "INCLUDES;SOURCES;DEPENDS" ${ARGN})
  if(NOT R_FILE OR NOT R_SCRIPT)
    message(FATAL_ERROR "kv_resource_library(${target}): FILE and SCRIPT are required")
  endif()
  if(NOT TARGET kvrc)
    message(FATAL_ERROR "kv_resource_library(${target}): the resource compiler kvrc (platform/rc) is missing")
  endif()
  get_filename_component(script "${R_SCRIPT}" ABSOLUTE)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  set(include_args)
  foreach(dir IN LISTS R_INCLUDES)
    get_filename_component(dir "${dir}" ABSOLUTE)
    list(APPEND include_args -I "${dir}")
  endforeach()
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND kvrc ${include_args} -o "${generated}" --depfile "${generated}.d" "${script}"
    DEPENDS kvrc "${script}" ${R_DEPENDS}
    DEPFILE "${generated}.d"
    COMMENT "Compiling resources ${R_SCRIPT}"
    VERBATIM)
  add_library(${target} SHARED "${generated}" ${R_SOURCES})
  target_link_libraries(${target} PRIVATE kv_wintypes)
  kv_module(${target} "${R_FILE}")
endfunction()
