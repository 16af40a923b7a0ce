# SPDX-License-Identifier: MIT
# Run at build time (cmake -P): a text file as Windows' editors read it,
# CRLF line ends, made of INPUTS (files, one after another) and, when
# PAGE is given, a manual page set as plain text by GROFF (the section
# .SH SKIP of it left out, when given).
#   -DOUTPUT=... -DINPUTS=a;b [-DPAGE=... -DGROFF=... -DSKIP=FILES]
set(text "")
foreach(input ${INPUTS})
  file(READ "${input}" part)
  string(APPEND text "${part}")
endforeach()
if(PAGE)
  file(READ "${PAGE}" source)
  if(SKIP)
    # From the section's heading to the next one.
    string(FIND "${source}" "\n.SH ${SKIP}\n" start)
    if(start LESS 0)
      message(FATAL_ERROR "${PAGE} has no section ${SKIP}")
    endif()
    string(SUBSTRING "${source}" 0 ${start} before)
    math(EXPR from "${start} + 1")
    string(SUBSTRING "${source}" ${from} -1 after)
    string(FIND "${after}" "\n.SH " next)
    if(next LESS 0)
      set(after "")
    else()
      string(SUBSTRING "${after}" ${next} -1 after)
    endif()
    set(source "${before}${after}")
  endif()
  get_filename_component(page_name "${PAGE}" NAME)
  set(kept "${OUTPUT}.${page_name}")
  file(WRITE "${kept}" "${source}")
  # Plain text: no bold, underline or overstrike; the line length a
  # console window of 80 columns shows.
  execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou -rLL=78n -rcR=1 "${kept}"
                  OUTPUT_VARIABLE set_text RESULT_VARIABLE result ERROR_VARIABLE errors)
  file(REMOVE "${kept}")
  if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "groff could not set ${PAGE}: ${errors}")
  endif()
  # The hyphen that breaks a word at a line's end as the one of ASCII.
  string(REPLACE "‐" "-" set_text "${set_text}")
  string(APPEND text "${set_text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
