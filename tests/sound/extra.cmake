# The sound tests render through OpenAL Soft's loopback device; fixtures are made by sox.
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# Under ThreadSanitizer the sound device opens on a thread inside the sound library, which
# is not built for it (see tsan.supp); the options are test.sh's own with the suppressions.
set(RUV3_TEST_ENVIRONMENT
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
