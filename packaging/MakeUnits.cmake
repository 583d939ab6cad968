# Run by cmake --install: writes the systemd units with the installed
# tool's path, for the prefix of this install (/usr in the Debian package),
# and installs them. Each install writes them in a folder of its own, so
# that two at once do not meet, and removes it afterwards.
file(READ "${QUORVANE_PACKAGING}/unit-sandbox.in" QUORVANE_SANDBOX)
string(STRIP "${QUORVANE_SANDBOX}" QUORVANE_SANDBOX)
set(QUORVANE_BINARY "${CMAKE_INSTALL_PREFIX}/${QUORVANE_BINDIR}/quorvane")
set(QUORVANE_EXAMPLES "${CMAKE_INSTALL_PREFIX}/${QUORVANE_DOCDIR}/examples")
string(SHA1 place "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(written "${QUORVANE_UNITS}/${place}")
foreach(unit IN ITEMS quorvane@.service quorvane-watch@.service)
  configure_file("${QUORVANE_PACKAGING}/${unit}.in" "${written}/${unit}" @ONLY)
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE
     FILES "${written}/quorvane@.service" "${written}/quorvane-watch@.service"
           "${QUORVANE_PACKAGING}/quorvane@.timer")
file(REMOVE_RECURSE "${written}")
