# The Windows build's tests, run under Wine against the test server (scripts/windows.sh):
# the widget-free core's tests, and a workstation's day through the real windows
# (windows/WorkstationTest.cpp). The installed program is tried by scripts/windows-check.sh.
add_executable(velmora_windows_tests
    windows_main.cpp
    support/TestDatabase.cpp support/TestDatabase.h
    support/FormFixture.cpp support/FormFixture.h
    support/WorkDir.cpp support/WorkDir.h
    support/RecordingMessages.cpp support/RecordingMessages.h
    support/RecordingDesktop.cpp support/RecordingDesktop.h
    services/HistoryTest.cpp
    services/IniFileTest.cpp
    services/DateInputTest.cpp
    services/XProcsTest.cpp
    db/ConnectionTest.cpp
    db/DatabaseErrorTest.cpp
    db/ResultSetTest.cpp
    db/Cp1250Test.cpp
    crates/CrateStatementsTest.cpp
    filter/FilterConditionTest.cpp
    filter/FilterFragmentTest.cpp
    widgets/RowStatementsTest.cpp
    register/SaveBatchTest.cpp
    windows/WorkstationTest.cpp
    windows/SetupStartTest.cpp
    windows/SafeFileTest.cpp
)
target_include_directories(velmora_windows_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(velmora_windows_tests PRIVATE
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_PICTURE_DIR="${CMAKE_BINARY_DIR}/pictures")
target_compile_options(velmora_windows_tests PRIVATE
    -include ${CMAKE_CURRENT_SOURCE_DIR}/support/QtPrinters.h)
target_link_libraries(velmora_windows_tests PRIVATE velmora_reports Qt6::Test GTest::gtest
                      velmora_warnings)
velmora_version_resource(velmora_windows_tests velmora_windows_tests "Velmora tests" 7.6.5.4)
add_dependencies(velmora_windows_tests velmora_runtime)

# One run of the whole program under Wine: a Wine start costs seconds, not a test's share.
add_test(NAME Windows.Tests
         COMMAND ${VELMORA_WINE} $<TARGET_FILE:velmora_windows_tests> -platform offscreen)
set_tests_properties(Windows.Tests PROPERTIES TIMEOUT 900)
