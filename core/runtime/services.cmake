# Notification service, tool add-ins, glyph cache, progress control, units
# and calculator (included from CMakeLists.txt).
target_sources(KMF40 PRIVATE
  runtime_links.cpp
  calculator.cpp
  units.cpp
  glyph_cache.cpp
  progress_control.cpp
  notification_service.cpp
  tool_addins.cpp)
target_link_libraries(KMF40 PUBLIC kvuser)

kv_test(runtime_calculator_test LABEL runtime
  SOURCES tests/calculator_test.cpp
  LIBS KMF40)
# Internal classes are tested by compiling their units into the test.
kv_test(runtime_units_test LABEL runtime
  SOURCES tests/units_test.cpp units.cpp string_resource.cpp
  LIBS KMF40)
target_include_directories(runtime_units_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
kv_test(runtime_glyph_cache_test LABEL runtime
  SOURCES tests/glyph_cache_test.cpp glyph_cache.cpp
  LIBS KMF40 kmf_fake_font_client)
target_include_directories(runtime_glyph_cache_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
kv_test(runtime_progress_test LABEL runtime QT
  SOURCES tests/progress_test.cpp progress_control.cpp runtime_links.cpp
  LIBS KMF40 kvuser)
target_include_directories(runtime_progress_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
kv_test(runtime_notification_test LABEL runtime
  SOURCES tests/notification_test.cpp notification_service.cpp runtime_links.cpp
  LIBS KMF40)
target_include_directories(runtime_notification_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
kv_test(runtime_tool_addins_test LABEL runtime
  SOURCES tests/tool_addins_test.cpp tool_addins.cpp runtime_links.cpp
  LIBS KMF40 ${CMAKE_DL_LIBS})
target_include_directories(runtime_tool_addins_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/core/testing/test_plugin)
add_dependencies(runtime_tool_addins_test kmf_test_plugin_good kmf_test_plugin_refuse kmf_test_plugin_decline)
