# kv_help_folder(<target> FOLDER <name.chm> WORDS <words.ini> HEADERS <h>... SCRIPTS <rc>...):
# a program's help folder written into bin/ beside the program by
# help/make_help.py from the program's words and resource scripts, and
# installed with the modules, where the program looks for it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KV_HELP_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/make_help.py)
function(kv_help_folder target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER;WORDS" "HEADERS;SCRIPTS")
  set(folder ${KV_BIN_DIR}/${arg_FOLDER})
  add_custom_command(OUTPUT ${folder}/contexts.txt
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
    COMMAND Python3::Interpreter ${KV_HELP_GENERATOR} ${arg_WORDS} ${folder}
            --headers ${arg_HEADERS} --scripts ${arg_SCRIPTS}
    DEPENDS ${KV_HELP_GENERATOR} ${arg_WORDS} ${arg_HEADERS} ${arg_SCRIPTS}
    COMMENT "Writing the help pages ${arg_FOLDER}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${folder}/contexts.txt)
  install(DIRECTORY ${folder} DESTINATION ${KV_INSTALL_MODULE_DIR})
endfunction()
