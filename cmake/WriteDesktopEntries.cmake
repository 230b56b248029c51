# Install step: writes the desktop entry and the thumbnailer entry for the programs in
# ${CMAKE_INSTALL_PREFIX}/bin, their paths quoted and escaped for the Exec key.

# One Exec argument as the Desktop Entry Specification quotes it; the program's
# QuoteExecArgument does the same for the per-user entries.
function(quote_exec_argument out argument)
  set(quoted "${argument}")
  if(quoted MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]" OR quoted STREQUAL "")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "`" "\\`" quoted "${quoted}")
    string(REPLACE "$" "\\$" quoted "${quoted}")
    set(quoted "\"${quoted}\"")
  endif()
  string(REPLACE "%" "%%" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# A plain string value: only the backslash is escaped.
function(escape_string_value out value)
  string(REPLACE "\\" "\\\\" escaped "${value}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

set(bin "${CMAKE_INSTALL_PREFIX}/bin")
quote_exec_argument(QUILLARY_EXEC "${bin}/quillary")
escape_string_value(QUILLARY_TRYEXEC "${bin}/quillary")
quote_exec_argument(QUILLARY_CLI_EXEC "${bin}/quillary-cli")
escape_string_value(QUILLARY_CLI_TRYEXEC "${bin}/quillary-cli")

set(share "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share")
foreach(entry "applications/quillary.desktop" "thumbnailers/quillary.thumbnailer")
  get_filename_component(name "${entry}" NAME)
  message(STATUS "Installing: ${share}/${entry}")
  configure_file("${QUILLARY_PACKAGING_DIR}/${name}.in" "${share}/${entry}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${share}/${entry}")
endforeach()
