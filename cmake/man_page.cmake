# Makes packer's manual page from its template and packer's own --help
# texts, run as a script:
#   cmake -DPACKER=... -DTEMPLATE=... -DOUTPUT=... -DSTUB_FILE=... -DBIN_DIR=... -P man_page.cmake
# Each command's help goes in as preformatted text, escaped for roff.

# roff's special characters: the backslash, a line that would start a
# request, and the hyphen of option names (a minus sign, so that the page
# can be searched and copied from).
function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(help_of out)
  execute_process(COMMAND "${PACKER}" ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PACKER} ${ARGN} --help failed: ${result}")
  endif()
  # The usage line names the program as it was run.
  string(REPLACE "${PACKER}" "packer" text "${text}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(main)
string(FIND "${main}" "Subcommands:" at)
if(at LESS 0)
  message(FATAL_ERROR "packer --help lists no commands")
endif()
string(SUBSTRING "${main}" ${at} -1 listed)
string(REGEX MATCHALL "\n  [a-z]+ " names "${listed}")

roff_escape("${main}" escaped)
set(commands ".SS packer\n.nf\n${escaped}\n.fi\n")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  help_of(help ${name})
  roff_escape("${help}" escaped)
  string(APPEND commands ".SS \"packer ${name}\"\n.nf\n${escaped}\n.fi\n")
endforeach()

string(FIND "${main}" "Exit codes:" at)
if(at LESS 0)
  message(FATAL_ERROR "packer --help gives no exit codes")
endif()
string(SUBSTRING "${main}" ${at} -1 exit_codes)
string(REPLACE "\n" " " exit_codes "${exit_codes}")
roff_escape("${exit_codes}" exit_codes)

file(READ "${TEMPLATE}" page)
string(REPLACE "@PACKER_COMMANDS@" "${commands}" page "${page}")
string(REPLACE "@PACKER_EXIT_CODES@" "${exit_codes}" page "${page}")
string(REPLACE "@NEV_STUB_FILE@" "${STUB_FILE}" page "${page}")
string(REPLACE "@NEV_BIN_DIR@" "${BIN_DIR}" page "${page}")
file(WRITE "${OUTPUT}.new" "${page}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
