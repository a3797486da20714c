# The Windows build (scripts/windows.sh): the program's folder with everything it loads,
# its version resource, its installer, and running its programs under Wine.

# Every program of the build lands in bin/, beside the libraries it loads, as on a
# workstation: Windows looks for a program's libraries in its own folder first.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# windows.h without its min and max macros and without the old socket header.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

set(VELMORA_WINDOWS_PREFIX "$ENV{VELMORA_WINDOWS_PREFIX}" CACHE PATH
    "The cross-built libraries (scripts/windows.sh)")
set(VELMORA_WINE /usr/lib/wine/wine64 CACHE FILEPATH "Wine, which runs the tests")

# Gives `target` a version resource: `name`.exe, `description` and a four-part version.
function(velmora_version_resource target name description version)
    string(REPLACE "." "," VELMORA_RC_VERSION_COMMAS "${version}")
    set(VELMORA_RC_VERSION "${version}")
    set(VELMORA_RC_NAME "${name}")
    set(VELMORA_RC_DESCRIPTION "${description}")
    set(file ${CMAKE_BINARY_DIR}/generated/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/src/app/velmora.rc.in ${file} @ONLY)
    target_sources(${target} PRIVATE ${file})
endfunction()

# What the program loads besides its own files: Qt's libraries and the plugins it uses,
# the database client, the workbook writer, libcurl (an update's fetch), zlib and MinGW's
# runtime.
set(VELMORA_MINGW_RUNTIME /usr/lib/gcc/x86_64-w64-mingw32/12-posix)
set(VELMORA_RUNTIME_FILES
    ${VELMORA_WINDOWS_PREFIX}/bin/Qt6Core.dll
    ${VELMORA_WINDOWS_PREFIX}/bin/Qt6Gui.dll
    ${VELMORA_WINDOWS_PREFIX}/bin/Qt6Widgets.dll
    ${VELMORA_WINDOWS_PREFIX}/bin/Qt6PrintSupport.dll
    ${VELMORA_WINDOWS_PREFIX}/lib/libmariadb.dll
    ${VELMORA_WINDOWS_PREFIX}/bin/libxlsxwriter.dll
    ${VELMORA_WINDOWS_PREFIX}/bin/libcurl.dll
    /usr/x86_64-w64-mingw32/lib/zlib1.dll
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll
    ${VELMORA_MINGW_RUNTIME}/libgcc_s_seh-1.dll
    ${VELMORA_MINGW_RUNTIME}/libstdc++-6.dll)
set(VELMORA_PLATFORM_PLUGINS ${VELMORA_WINDOWS_PREFIX}/plugins/platforms/qwindows.dll)
set(VELMORA_STYLE_PLUGINS ${VELMORA_WINDOWS_PREFIX}/plugins/styles/qwindowsvistastyle.dll)
# The tests' own: Qt's test library and the platform without a screen.
set(VELMORA_TEST_RUNTIME_FILES ${VELMORA_WINDOWS_PREFIX}/bin/Qt6Test.dll)
set(VELMORA_TEST_PLATFORM_PLUGINS ${VELMORA_WINDOWS_PREFIX}/plugins/platforms/qoffscreen.dll)

# The same files beside the build's programs, so that they run from bin/ under Wine.
add_custom_target(velmora_runtime ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/platforms
            ${CMAKE_BINARY_DIR}/bin/styles
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELMORA_RUNTIME_FILES}
            ${VELMORA_TEST_RUNTIME_FILES} ${CMAKE_BINARY_DIR}/bin
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELMORA_PLATFORM_PLUGINS}
            ${VELMORA_TEST_PLATFORM_PLUGINS} ${CMAKE_BINARY_DIR}/bin/platforms
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELMORA_STYLE_PLUGINS}
            ${CMAKE_BINARY_DIR}/bin/styles
    VERBATIM)

# A workstation's program folder: the program, its report module and what they load.
install(FILES ${VELMORA_RUNTIME_FILES} DESTINATION .)
install(FILES ${VELMORA_PLATFORM_PLUGINS} DESTINATION platforms)
install(FILES ${VELMORA_STYLE_PLUGINS} DESTINATION styles)

# The setup program the update fetches: NSIS packs the installed folder.
find_program(VELMORA_MAKENSIS makensis REQUIRED)
set(VELMORA_SETUP ${CMAKE_BINARY_DIR}/velmora-setup-${PROJECT_VERSION}.exe)
# The uninstaller removes exactly the files the setup brings.
set(VELMORA_UNINSTALL_FILES "")
foreach(file velmora.exe velmora_reports.dll ${VELMORA_RUNTIME_FILES} ${VELMORA_PLATFORM_PLUGINS}
        ${VELMORA_STYLE_PLUGINS})
    get_filename_component(name ${file} NAME)
    set(folder "")
    if(file IN_LIST VELMORA_PLATFORM_PLUGINS)
        set(folder "platforms\\")
    elseif(file IN_LIST VELMORA_STYLE_PLUGINS)
        set(folder "styles\\")
    endif()
    string(APPEND VELMORA_UNINSTALL_FILES "    Delete \"$INSTDIR\\${folder}${name}\"\n")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/data/velmora.nsi.in ${CMAKE_BINARY_DIR}/velmora.nsi @ONLY)
add_custom_target(velmora_installer
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/setup-files
    COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${CMAKE_BINARY_DIR}/setup-files
            --strip
    COMMAND ${VELMORA_MAKENSIS} -V2 -INPUTCHARSET UTF8 ${CMAKE_BINARY_DIR}/velmora.nsi
    BYPRODUCTS ${VELMORA_SETUP}
    COMMENT "Packing ${VELMORA_SETUP}"
    VERBATIM)
add_dependencies(velmora_installer velmora velmora_reports_module velmora_runtime)
