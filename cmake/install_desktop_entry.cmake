# Run by `cmake --install`: writes the desktop entry with the program's installed path, so
# the application menu starts it from any prefix, on PATH or not. The entry is named after
# the application id (app.dravolint.desktop), which is how the desktop, and Wayland in
# particular, ties the running window to its entry and icon. Expects DRAVOLINT_DESKTOP_TEMPLATE,
# DRAVOLINT_INSTALL_BINDIR and DRAVOLINT_INSTALL_DATADIR (set by the install rules before it).
set(_entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${DRAVOLINT_INSTALL_DATADIR}/applications/app.dravolint.desktop")
set(DRAVOLINT_EXEC "${CMAKE_INSTALL_PREFIX}/${DRAVOLINT_INSTALL_BINDIR}/dravolint")
# An Exec path with a space or a reserved character is quoted, the reserved ones escaped.
if(DRAVOLINT_EXEC MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\\\\\" DRAVOLINT_EXEC "${DRAVOLINT_EXEC}")
  string(REPLACE "\"" "\\\\\"" DRAVOLINT_EXEC "${DRAVOLINT_EXEC}")
  string(REPLACE "`" "\\\\`" DRAVOLINT_EXEC "${DRAVOLINT_EXEC}")
  string(REPLACE "$" "\\\\$" DRAVOLINT_EXEC "${DRAVOLINT_EXEC}")
  set(DRAVOLINT_EXEC "\"${DRAVOLINT_EXEC}\"")
endif()
string(REPLACE "%" "%%" DRAVOLINT_EXEC "${DRAVOLINT_EXEC}")
message(STATUS "Installing: ${_entry}")
configure_file("${DRAVOLINT_DESKTOP_TEMPLATE}" "${_entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_entry}")
