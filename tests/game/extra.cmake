# The interpreter keeps its own allocations until exit, as do the system's libraries under
# SDL (see lsan.supp).
set(RUV3_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
# The end-to-end run starts the real game on the packed sample content, in a window.
add_dependencies(${target} tessmar data_zip)
target_compile_definitions(${target} PRIVATE TESSMAR_EXE="$<TARGET_FILE:tessmar>"
                           TESSMAR_DATA_ZIP="${CMAKE_BINARY_DIR}/data.zip"
                           GAME_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
set(RUV3_TEST_NEEDS_X11 ON)
# A slow disk for the whole-program tests: a shim preloaded into the game delays the open of
# one file. Built without the sanitizers (they would have it need their runtime): it is
# preloaded into programs built without them too.
add_library(slow_open_shim SHARED ${CMAKE_CURRENT_LIST_DIR}/shims/SlowOpen.c)
set_property(TARGET slow_open_shim PROPERTY COMPILE_OPTIONS -Wall -Wextra $<$<BOOL:${RUV3_WERROR}>:-Werror>)
set_property(TARGET slow_open_shim PROPERTY LINK_OPTIONS "")
target_link_libraries(slow_open_shim PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(${target} slow_open_shim)
target_compile_definitions(${target} PRIVATE SLOW_OPEN_SHIM="$<TARGET_FILE:slow_open_shim>")
