# The checks of the configured addresses, one CMake run per case: an address
# the check takes configures, any other stops with its message ("<none>":
# the setting left empty).
get_filename_component(folder ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(cases
  "address|https://www.example.com/draw|ok"
  "address|http://example.com|ok"
  "address|mailto:support@example.com|ok"
  "address|<none>|ok"
  "address|file:///etc/passwd|refused"
  "address|javascript:alert(1)|refused"
  "address|https://example.com/a b|refused"
  "address|https://example.com/\"x|refused"
  "address|www.example.com|refused"
  "mail|support@example.com|ok"
  "mail|<none>|ok"
  "mail|support|refused"
  "mail|a@b.com?subject=x|refused"
  "mail|mailto:a@b.com|refused")
set(failed 0)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 kind)
  list(GET parts 1 value)
  list(GET parts 2 want)
  if(value STREQUAL "<none>")
    set(value "")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/address_case.cmake)
  if(kind STREQUAL "address")
    file(WRITE ${script} "include(${folder}/addresses.cmake)\nkv_draw_address_check(CASE [==[${value}]==])\n")
  else()
    file(WRITE ${script} "include(${folder}/addresses.cmake)\nkv_draw_mail_check(CASE [==[${value}]==])\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${script} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    set(got ok)
  else()
    set(got refused)
  endif()
  if(NOT got STREQUAL want)
    message(SEND_ERROR "${kind} \"${value}\": ${got}, expected ${want}")
    set(failed 1)
  endif()
endforeach()
file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/address_case.cmake)
if(failed)
  message(FATAL_ERROR "address checks failed")
endif()
