# The addresses the drawing program hands to the desktop's opener, checked
# where the scripts are compiled: a web address ("https:" or "http:") or a
# mail address ("mailto:"), without blanks, quotes or backslashes that would
# end the script's string or the opener's argument early.
function(kv_draw_address_check var value)
  if(NOT "${value}" STREQUAL "" AND NOT "${value}" MATCHES "^(https|http|mailto):[^\"\\\\ \t\r\n]+$")
    message(FATAL_ERROR "${var}: \"${value}\" is not an https:, http: or mailto: address")
  endif()
endfunction()

# The support team's mail address as the user types it (no scheme): the
# string is "mailto:" followed by it.
function(kv_draw_mail_check var value)
  if(NOT "${value}" STREQUAL "" AND NOT "${value}" MATCHES "^[^\"\\\\ \t\r\n:/?]+@[^\"\\\\ \t\r\n:/?]+$")
    message(FATAL_ERROR "${var}: \"${value}\" is not a mail address")
  endif()
endfunction()
