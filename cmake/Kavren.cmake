# Helpers shared by the folders' CMakeLists.

# kv_module(<target> <file name>): a shared object of the suite with the file
# name the other modules load it by (e.g. KMF40.dll), placed in bin/.
function(kv_module target file_name)
  get_filename_component(stem "${file_name}" NAME_WLE)
  get_filename_component(ext "${file_name}" LAST_EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${stem}" SUFFIX "${ext}")
endfunction()

# kv_require_targets(<what> <target>...): stops the configure, naming the
# targets of earlier folders that <what> needs and that are missing. A
# folder's program or module is never left out of the build without a word.
function(kv_require_targets what)
  set(missing)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      list(APPEND missing ${target})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " names)
    message(FATAL_ERROR "${what} cannot be built: ${names} missing")
  endif()
endfunction()

# Test modules (fakes, fixtures, libraries that tests load) lie in testlib/,
# never in the module folder bin/: no product rule finds them there. Tests
# name them by their full paths, or make testlib/ the module folder through
# the kernel's test seam (win/kernel_testing.h) where the module folder's
# rules are what they test.
set(KV_TEST_LIB_DIR ${CMAKE_BINARY_DIR}/testlib)

# kv_test_library(<target>... [FOLDER <subfolder>]): builds the shared
# objects into KV_TEST_LIB_DIR (or a subfolder of it), where they find the
# suite's modules in bin/.
function(kv_test_library)
  cmake_parse_arguments(L "" "FOLDER" "" ${ARGN})
  set(dir ${KV_TEST_LIB_DIR})
  set(rpath "$ORIGIN/../bin")
  if(L_FOLDER)
    string(APPEND dir "/${L_FOLDER}")
    string(REGEX REPLACE "[^/]+" ".." up "${L_FOLDER}")
    set(rpath "$ORIGIN/${up}/../bin")
  endif()
  set_target_properties(${L_UNPARSED_ARGUMENTS} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${dir} BUILD_RPATH "${rpath}")
endfunction()

# Test programs compile in unity batches like every target (KV_UNITY in the
# top-level CMakeLists.txt) over the precompiled GoogleTest header that the
# test mains own (platform/testing).
option(KV_PCH "Precompiled GoogleTest header for the tests" ON)

# The Qt headers that the Qt-backed libraries and their tests include most;
# parsed once per target instead of once per unity batch.
set(KV_QT_GUI_PCH_HEADERS
  <QEvent> <QImage> <QKeyEvent> <QMouseEvent> <QPainter> <QPainterPath> <QPointer> <QTimer>)
set(KV_QT_PCH_HEADERS ${KV_QT_GUI_PCH_HEADERS} <QApplication> <QScrollBar> <QWidget>)

# kv_qt_speedups(<target> [GUI]): a library that uses Qt Widgets (or with GUI
# only Qt Gui) precompiles their headers.
function(kv_qt_speedups target)
  cmake_parse_arguments(S "GUI" "" "" ${ARGN})
  if(KV_PCH)
    if(S_GUI)
      target_precompile_headers(${target} PRIVATE ${KV_QT_GUI_PCH_HEADERS})
    else()
      target_precompile_headers(${target} PRIVATE ${KV_QT_PCH_HEADERS})
    endif()
  endif()
endfunction()

# Everything kv_test builds in the threaded configuration (make test-tsan).
add_custom_target(kv_threaded_tests)

# kv_test_flags(<target>): how test code compiles. Optimised builds compile it
# at -O1: the code under test keeps its own level, and test bodies (assertion
# macros, tables) cost a third less to compile at -O1 than at -O2 while their
# loops stay fast. Every user of a precompiled header compiles alike
# (position-independent, one level).
function(kv_test_flags target)
  target_compile_options(${target} PRIVATE -fPIC $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  if(KV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Over a precompiled header GCC 12 reports out-of-bounds copies inside
    # libstdc++'s std::string code that it does not report without one (false
    # positives of its middle end). Real ones show under AddressSanitizer,
    # which runs every test.
    target_compile_options(${target} PRIVATE
      -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
  endif()
  # A unity batch compiles test sources as included files, where GCC reports
  # test classes derived from fixtures in anonymous namespaces; the batch is
  # one translation unit, so no type crosses units.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# kv_test_speedups(<target> [QT]): the shared precompiled header of the tests
# (with QT the one that also holds Qt Widgets), for a test program or a
# test-only library.
function(kv_test_speedups target)
  cmake_parse_arguments(S "QT" "" "" ${ARGN})
  set(owner kv_test_main)
  if(S_QT)
    set(owner kv_qt_test_main)
  endif()
  if(KV_PCH)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
  kv_test_flags(${target})
endfunction()

# kv_test(<name> LABEL <label>... SOURCES ... [LIBS ...] [QT] [THREADED] [BUS])
# A GoogleTest program in tests/ of the build tree, registered with CTest under
# the folder's label. QT gives it the main that starts Qt offscreen. THREADED,
# or "threaded" among the labels or in the folder's KV_TEST_LABELS, marks the
# tests of code that runs on several threads: those alone are built and run
# under ThreadSanitizer. KV_TEST_LABELS (set in a folder) adds labels to every
# test of that folder and the folders below. BUS runs the program in a
# private session bus of its own (dbus-run-session).
#
# The sources compile in unity batches (KV_UNITY): file-local names must not
# clash between the files of one program.
function(kv_test name)
  cmake_parse_arguments(T "QT;THREADED;BUS" "SHARDS" "LABEL;SOURCES;LIBS" ${ARGN})
  set(labels ${T_LABEL} ${KV_TEST_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
  endif()
  list(REMOVE_DUPLICATES labels)

  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE kv_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE kv_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "$ORIGIN/../bin")
  if(T_QT)
    kv_test_speedups(${name} QT)
  else()
    kv_test_speedups(${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY KV_TEST_TARGETS ${name})

  if(KV_TSAN AND NOT "threaded" IN_LIST labels)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  if("threaded" IN_LIST labels)
    add_dependencies(kv_threaded_tests ${name})
  endif()
  # SHARDS n splits a long program's tests into n CTest tests of their own
  # (GoogleTest's sharding), so that they run side by side and each stays
  # within the time limit of the unoptimised sanitizer builds. The CTest names
  # (name_1 ... name_n, or name) are in KV_TEST_NAMES_<name> for the caller.
  set(tests ${name})
  if(T_SHARDS GREATER 1)
    set(tests)
    foreach(i RANGE 1 ${T_SHARDS})
      list(APPEND tests ${name}_${i})
    endforeach()
  endif()
  set(index 0)
  foreach(test IN LISTS tests)
    if(T_BUS)
      find_program(KV_DBUS_RUN_SESSION dbus-run-session REQUIRED)
      add_test(NAME ${test} COMMAND ${KV_DBUS_RUN_SESSION} -- $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${test} COMMAND ${name})
    endif()
    set(env "QT_QPA_PLATFORM=offscreen;KAVREN_TEST=1")
    if(T_SHARDS GREATER 1)
      list(APPEND env "GTEST_TOTAL_SHARDS=${T_SHARDS}" "GTEST_SHARD_INDEX=${index}")
      math(EXPR index "${index} + 1")
    endif()
    set_tests_properties(${test} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}")
  endforeach()
  set(KV_TEST_NAMES_${name} ${tests} PARENT_SCOPE)
endfunction()

# The build folder's list of test programs (kv_test_targets.txt), read by
# scripts/measure-ci.sh to tell the tests' build time from the product's.
function(_kv_write_test_targets)
  get_property(targets GLOBAL PROPERTY KV_TEST_TARGETS)
  list(JOIN targets "\n" text)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kv_test_targets.txt CONTENT "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kv_write_test_targets)

# The unity batches of every target, written once all folders are read. Each
# batch includes its sources by paths relative to itself, so a batch of one
# commit is the same file in every clone, and the compiler cache serves a
# fresh clone what a build in another tree compiled (CMake's own batches name
# their sources by absolute paths). Generated sources and sources marked
# SKIP_UNITY_BUILD_INCLUSION compile on their own.
function(_kv_unity_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _kv_unity_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_kv_unity_batches)
  _kv_unity_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity STREQUAL "unity-NOTFOUND" AND NOT unity)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(members)
    set(rest)
    foreach(src IN LISTS sources)
      set(abs "${source_dir}/${src}")
      if(src MATCHES "^\\$<" OR IS_ABSOLUTE "${src}")
        set(abs "${src}")
      endif()
      set(own FALSE)
      if(abs MATCHES "\\.cpp$")
        get_source_file_property(generated "${abs}" TARGET_DIRECTORY ${target} GENERATED)
        get_source_file_property(skip "${abs}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        if(NOT generated AND NOT skip)
          set(own TRUE)
        endif()
      endif()
      if(own)
        list(APPEND members "${abs}")
      else()
        list(APPEND rest "${src}")
      endif()
    endforeach()
    list(LENGTH members count)
    if(count LESS 2)
      continue()
    endif()
    # Batch i holds members i * KV_UNITY_BATCH onwards, in their order.
    set(batch_dir "${binary_dir}/Unity/${target}")
    set(batches)
    math(EXPR last "(${count} - 1) / ${KV_UNITY_BATCH}")
    foreach(index RANGE ${last})
      math(EXPR first "${index} * ${KV_UNITY_BATCH}")
      list(SUBLIST members ${first} ${KV_UNITY_BATCH} part)
      set(text "")
      foreach(abs IN LISTS part)
        file(RELATIVE_PATH rel "${batch_dir}" "${abs}")
        string(APPEND text "#include \"${rel}\"\n")
      endforeach()
      file(CONFIGURE OUTPUT "${batch_dir}/unity_${index}_cxx.cxx" CONTENT "${text}" @ONLY)
      list(APPEND batches "${batch_dir}/unity_${index}_cxx.cxx")
    endforeach()
    # Batches of an earlier configure with more files or another batch size.
    file(GLOB stale "${batch_dir}/unity_*_cxx.cxx")
    list(REMOVE_ITEM stale ${batches})
    if(stale)
      file(REMOVE ${stale})
    endif()
    set_property(TARGET ${target} PROPERTY SOURCES ${rest} ${batches})
  endforeach()
endfunction()
if(KV_UNITY)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kv_unity_batches)
endif()

# kv_bench(<name> SOURCES ... [LIBS ...] [SMOKE_FILTER <regex>]): a Google
# Benchmark program in bench/. `make test` runs each case once (the test
# bench_<name>, label "bench") so that a benchmark that no longer runs is
# seen; SMOKE_FILTER keeps that run to the cases that take seconds, not
# minutes. The figures come from running the program itself.
function(kv_bench name)
  cmake_parse_arguments(B "" "SMOKE_FILTER" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks
    BUILD_RPATH "$ORIGIN/../bin")
  set(args --benchmark_min_time=0)
  if(B_SMOKE_FILTER)
    list(APPEND args "--benchmark_filter=${B_SMOKE_FILTER}")
  endif()
  add_test(NAME bench_${name} COMMAND ${name} ${args})
  set_tests_properties(bench_${name} PROPERTIES LABELS bench
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KAVREN_TEST=1")
endfunction()

# kv_resource_script(<target> SCRIPT <file.rc> [INCLUDES <folder>...] [DEPENDS <file>...])
# kvrc compiles the script (with #include looked up in INCLUDES) into the
# resource directory of the shared object <target>, which then hands out its
# own resources. A script error fails the build with file:line messages.
# Headers the script includes are tracked through kvrc's depfile; DEPENDS
# names further files (images, ...) it reads.
function(kv_resource_script target)
  cmake_parse_arguments(R "" "SCRIPT" "INCLUDES;DEPENDS" ${ARGN})
  if(NOT R_SCRIPT)
    message(FATAL_ERROR "kv_resource_script(${target}): SCRIPT is required")
  endif()
  if(NOT TARGET kvrc)
    message(FATAL_ERROR "kv_resource_script(${target}): the resource compiler kvrc (platform/rc) is missing")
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
  target_sources(${target} PRIVATE "${generated}")
endfunction()

# kv_resource_library(<target> FILE <Name.dll> SCRIPT <file.rc>
#                     [INCLUDES <folder>...] [SOURCES <file>...] [DEPENDS <file>...])
# A resource library: the script's resources (kv_resource_script) with any
# SOURCES in the shared object FILE in bin/.
function(kv_resource_library target)
  cmake_parse_arguments(R "" "FILE;SCRIPT" "INCLUDES;SOURCES;DEPENDS" ${ARGN})
  if(NOT R_FILE OR NOT R_SCRIPT)
    message(FATAL_ERROR "kv_resource_library(${target}): FILE and SCRIPT are required")
  endif()
  add_library(${target} SHARED ${R_SOURCES})
  kv_resource_script(${target} SCRIPT ${R_SCRIPT} INCLUDES ${R_INCLUDES} DEPENDS ${R_DEPENDS})
  target_link_libraries(${target} PRIVATE kv_wintypes)
  kv_module(${target} "${R_FILE}")
endfunction()

# ---- install ----
# What the build puts into bin/ is what an install ships: every module,
# program and data file of bin/ goes to lib/kavren, where their RPATH
# $ORIGIN finds each other, and each program people start by name gets a
# link in bin/. Test modules (testlib/), test programs (tests/), benchmarks
# and build tools (hosttools/) lie elsewhere and stay out. Folders install
# their own desktop entries, icons and MIME types.
set(KV_INSTALL_MODULE_DIR lib/kavren)

# kv_program(<target>): a program started by its name, linked from bin/.
function(kv_program target)
  set_property(GLOBAL APPEND PROPERTY KV_PROGRAMS ${target})
endfunction()

# kv_bin_file(<name>): a data file the build writes into bin/ that ships
# with the modules; kv_bin_link(<name> <target file name>): a link there.
function(kv_bin_file name)
  set_property(GLOBAL APPEND PROPERTY KV_BIN_FILES ${name})
endfunction()
function(kv_bin_link name target)
  set_property(GLOBAL APPEND PROPERTY KV_BIN_LINKS "${name}=${target}")
endfunction()

function(_kv_install_link link target)
  install(CODE "get_filename_component(dir \"${link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${dir}\")
    file(REMOVE_RECURSE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\")
    execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink ${target}
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link} -> ${target}\")")
endfunction()

function(_kv_install_bin)
  _kv_unity_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    elseif(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      get_target_property(dir ${target} LIBRARY_OUTPUT_DIRECTORY)
    else()
      continue()
    endif()
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(dir STREQUAL KV_BIN_DIR AND NOT excluded)
      install(TARGETS ${target} RUNTIME DESTINATION ${KV_INSTALL_MODULE_DIR}
        LIBRARY DESTINATION ${KV_INSTALL_MODULE_DIR})
    endif()
  endforeach()
  get_property(files GLOBAL PROPERTY KV_BIN_FILES)
  foreach(name IN LISTS files)
    install(FILES ${KV_BIN_DIR}/${name} DESTINATION ${KV_INSTALL_MODULE_DIR})
  endforeach()
  get_property(links GLOBAL PROPERTY KV_BIN_LINKS)
  foreach(entry IN LISTS links)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 name)
    list(GET pair 1 target)
    _kv_install_link(${KV_INSTALL_MODULE_DIR}/${name} ${target})
  endforeach()
  get_property(programs GLOBAL PROPERTY KV_PROGRAMS)
  foreach(program IN LISTS programs)
    get_target_property(name ${program} OUTPUT_NAME)
    if(NOT name)
      set(name ${program})
    endif()
    _kv_install_link(bin/${name} ../${KV_INSTALL_MODULE_DIR}/${name})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _kv_install_bin)
