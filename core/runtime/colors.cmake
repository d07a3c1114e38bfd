# Colours, colour transform, palettes, registry settings helpers, COM
# registration helpers and the file dialogs binding (included from
# CMakeLists.txt).
target_sources(KMF40 PRIVATE
  color.cpp
  color_transform.cpp
  kw_palette.cpp
  reg_settings.cpp
  kcr_register.cpp
  file_dialogs.cpp)
target_link_libraries(KMF40 PUBLIC kvregistry kvuser kbl32c)

kv_test(runtime_color_test LABEL runtime QT
  SOURCES tests/color_test.cpp tests/color_transform_test.cpp tests/palette_test.cpp
  LIBS KMF40)
# Most registration helpers are module-private: their test compiles them in.
kv_test(runtime_reg_settings_test LABEL runtime QT
  SOURCES tests/reg_settings_test.cpp tests/kcr_register_test.cpp kcr_register.cpp
  LIBS KMF40)
# The binding is compiled into its test, which points it at the fake dialog
# library.
kv_test(runtime_file_dialogs_test LABEL runtime QT
  SOURCES tests/file_dialogs_test.cpp file_dialogs.cpp
  LIBS KMF40)
target_include_directories(runtime_file_dialogs_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(runtime_file_dialogs_test FakeFileDlg)
target_include_directories(runtime_file_dialogs_test PRIVATE ${CMAKE_SOURCE_DIR}/core/testing/fake_filedlg)
