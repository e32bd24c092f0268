# The application shell's native window and message pump run on SDL2.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(ruv3_shell PUBLIC PkgConfig::SDL2)
# A lost X server ends the game through Xlib's I/O error handler (the same libX11 SDL loads).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(ruv3_shell PUBLIC PkgConfig::X11)
# The X server is probed through XCB before a message box connects to it (Xlib's own
# connection would hold up the game's).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(ruv3_shell PUBLIC PkgConfig::XCB)
# Before SDL's video start connects to the desktop's message buses, each is asked within a
# bound (SDL's own connection has none while it authenticates).
pkg_check_modules(DBUS REQUIRED IMPORTED_TARGET dbus-1)
target_link_libraries(ruv3_shell PUBLIC PkgConfig::DBUS)
