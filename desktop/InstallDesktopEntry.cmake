# Writes the desktop entry for the prefix being installed into.
set(prefix "${CMAKE_INSTALL_PREFIX}")

# Exec: the path quoted, with ", `, $ and \ escaped for the command line and every \ once more for
# the desktop file's string syntax; % is the field-code character.
set(exec "${prefix}/${VELMIRA_BINDIR}/velmira")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\\\${c}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(VELMIRA_EXEC "\"${exec}\"")

set(icon "${prefix}/${VELMIRA_DATADIR}/icons/hicolor/scalable/apps/${VELMIRA_APP_ID}.svg")
string(REPLACE "\\" "\\\\" VELMIRA_ICON "${icon}")

# The package puts the program on PATH and the icon into the hicolor theme: both go by name, as
# the staging folder the package is built in is no path on the technician's machine.
if(VELMIRA_PACKAGED)
  set(VELMIRA_EXEC velmira)
  set(VELMIRA_ICON ${VELMIRA_APP_ID})
endif()

file(READ "${VELMIRA_DESKTOP_TEMPLATE}" template)
string(CONFIGURE "${template}" entry @ONLY)
set(target "$ENV{DESTDIR}${prefix}/${VELMIRA_DATADIR}/applications/${VELMIRA_APP_ID}.desktop")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
# Written by hand rather than by file(INSTALL), so it is added to install_manifest.txt here: the
# manifest is what removes an install again.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
