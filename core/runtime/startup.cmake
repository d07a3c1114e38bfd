# Start-up and shut-down, class-object table, thread calls, global services,
# reserved names, code pages and the language-resource loader (included from
# CMakeLists.txt).
find_package(PkgConfig REQUIRED)
pkg_check_modules(KMF_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig freetype2)
target_sources(KMF40 PRIVATE
  lib_init.cpp
  class_table.cpp
  class_rows.cpp
  thread_calls.cpp
  lib_services.cpp
  neighbour_defaults.cpp
  reserved_names.cpp
  code_pages.cpp
  locale_info.cpp
  res_loader.cpp)
target_link_libraries(KMF40 PUBLIC kvuser kvgdi kvregistry kvcom Qt6::Core PRIVATE PkgConfig::KMF_FONTCONFIG)

# Start-up, object creation and thread calls run with the stand-in services
# of KmfFakes.dll, iecaps.dll and the drawing application's resources.
kv_test(runtime_startup_test LABEL runtime QT
  SOURCES tests/startup_test.cpp tests/thread_calls_test.cpp tests/class_table_test.cpp
  LIBS KMF40 kvuser kmf_fakes_headers)
add_dependencies(runtime_startup_test kmf_fakes iecaps MorvaneRes)

kv_test(runtime_services_test LABEL runtime
  SOURCES tests/services_test.cpp
  LIBS KMF40)
# The program's own string table is read through its exported directory.
set_target_properties(runtime_services_test PROPERTIES ENABLE_EXPORTS ON)

# The loader is module-private: its test compiles it in.
add_library(runtime_res_dummy SHARED tests/res_dummy.cpp)
set_target_properties(runtime_res_dummy PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testdata)
add_executable(runtime_langpick_fake tests/langpick_fake.cpp)
target_link_libraries(runtime_langpick_fake PRIVATE kvregistry)
set_target_properties(runtime_langpick_fake PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testdata
  BUILD_RPATH "$ORIGIN/../bin")
kv_test(runtime_res_loader_test LABEL runtime
  SOURCES tests/res_loader_test.cpp res_loader.cpp
  LIBS kvkernel kvregistry kvuser)
target_include_directories(runtime_res_loader_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(runtime_res_loader_test PRIVATE
  KMF_RES_DUMMY="$<TARGET_FILE:runtime_res_dummy>"
  KMF_LANGPICK_FAKE="$<TARGET_FILE:runtime_langpick_fake>")
add_dependencies(runtime_res_loader_test runtime_res_dummy runtime_langpick_fake)

# A program that does not link the library loads it while its Qt
# application runs.
kv_test(runtime_autostart_test LABEL runtime QT
  SOURCES tests/autostart_test.cpp
  LIBS kvkernel)
add_dependencies(runtime_autostart_test KMF40 kmf_fakes iecaps MorvaneRes)
