# What a Windows user downloads (target windows_dist, in dist/ of the build folder):
#   kerbolo-VERSION-win64.zip (win32 for i686): one folder with the programs, the help documents
#     and the licence, started from where it is unpacked;
#   kerbolo-VERSION-win64-setup.exe: an installer of the same files
#     (resources/windows/installer.nsi).
find_program(KERBOLO_MAKENSIS makensis REQUIRED)

# The programs shipped: the window program and the command line.
set(KERBOLO_WINDOWS_DIST_PROGRAMS Kerbolo kerbolo-cli)
set(KERBOLO_WINDOWS_DIST_DOCUMENTS
    ${PROJECT_SOURCE_DIR}/docs/ReadmeEN.htm ${PROJECT_SOURCE_DIR}/docs/ReadmeCN.htm)
set(KERBOLO_WINDOWS_DIST_LICENCE LICENSE.txt)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(KERBOLO_WINDOWS_BITS 64)
else()
    set(KERBOLO_WINDOWS_BITS 32)
endif()
set(KERBOLO_WINDOWS_DIST_NAME kerbolo-${PROJECT_VERSION}-win${KERBOLO_WINDOWS_BITS})
set(KERBOLO_WINDOWS_DIST_DIR ${PROJECT_BINARY_DIR}/dist)
set(KERBOLO_WINDOWS_ZIP ${KERBOLO_WINDOWS_DIST_DIR}/${KERBOLO_WINDOWS_DIST_NAME}.zip)
set(KERBOLO_WINDOWS_SETUP ${KERBOLO_WINDOWS_DIST_DIR}/${KERBOLO_WINDOWS_DIST_NAME}-setup.exe)
set(stage ${KERBOLO_WINDOWS_DIST_DIR}/${KERBOLO_WINDOWS_DIST_NAME})

# The staged folder, programs stripped (the debugging symbols are most of a program's size).
set(stage_commands
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage})
set(installed_names ${KERBOLO_WINDOWS_DIST_LICENCE})
foreach(program ${KERBOLO_WINDOWS_DIST_PROGRAMS})
    list(APPEND stage_commands COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${stage})
    if(CMAKE_STRIP)
        list(APPEND stage_commands COMMAND ${CMAKE_STRIP} ${stage}/$<TARGET_FILE_NAME:${program}>)
    endif()
    list(APPEND installed_names $<TARGET_FILE_NAME:${program}>)
endforeach()
foreach(document ${KERBOLO_WINDOWS_DIST_DOCUMENTS})
    list(APPEND stage_commands COMMAND ${CMAKE_COMMAND} -E copy ${document} ${stage})
    get_filename_component(name ${document} NAME)
    list(APPEND installed_names ${name})
endforeach()
list(APPEND stage_commands
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE
            ${stage}/${KERBOLO_WINDOWS_DIST_LICENCE})

# The installer's file list, from the same names: what it installs, its uninstaller removes.
set(files_nsh ${KERBOLO_WINDOWS_DIST_DIR}/files.nsh)
set(install_lines "")
set(remove_lines "")
foreach(name ${installed_names})
    string(APPEND install_lines "    File \"${stage}/${name}\"\n")
    string(APPEND remove_lines "    Delete \"$INSTDIR\\${name}\"\n")
endforeach()
file(GENERATE OUTPUT ${files_nsh} CONTENT
"; Written by cmake/windows/Dist.cmake.
!macro KerboloInstallFiles
${install_lines}!macroend
!macro KerboloRemoveFiles
${remove_lines}!macroend
")

set(sources ${KERBOLO_WINDOWS_DIST_DOCUMENTS} ${PROJECT_SOURCE_DIR}/LICENSE)
add_custom_command(OUTPUT ${KERBOLO_WINDOWS_ZIP}
    ${stage_commands}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${KERBOLO_WINDOWS_ZIP}
    COMMAND ${CMAKE_COMMAND} -E chdir ${KERBOLO_WINDOWS_DIST_DIR}
            ${CMAKE_COMMAND} -E tar cf ${KERBOLO_WINDOWS_ZIP} --format=zip
            ${KERBOLO_WINDOWS_DIST_NAME}
    DEPENDS ${KERBOLO_WINDOWS_DIST_PROGRAMS} ${sources}
    COMMENT "Packing ${KERBOLO_WINDOWS_DIST_NAME}.zip"
    VERBATIM)
add_custom_command(OUTPUT ${KERBOLO_WINDOWS_SETUP}
    COMMAND ${KERBOLO_MAKENSIS} -V2 -NOCD
            -DVERSION=${PROJECT_VERSION}
            -DBITS=${KERBOLO_WINDOWS_BITS}
            -DOUTFILE=${KERBOLO_WINDOWS_SETUP}
            -DFILES=${files_nsh}
            -DICON=${KERBOLO_WINDOWS_ICON}
            -DLICENSE=${stage}/${KERBOLO_WINDOWS_DIST_LICENCE}
            "-DPUBLISHER=The Kerbolo authors"
            -DHOMEPAGE=${KERBOLO_HOME_PAGE}
            ${KERBOLO_WINDOWS_RESOURCES_DIR}/installer.nsi
    DEPENDS ${KERBOLO_WINDOWS_ZIP} ${files_nsh} ${KERBOLO_WINDOWS_RESOURCES_DIR}/installer.nsi
            ${KERBOLO_WINDOWS_ICON}
    COMMENT "Building ${KERBOLO_WINDOWS_DIST_NAME}-setup.exe"
    VERBATIM)
# Built with everything where the tests are (they install it), else by `make windows-dist`.
if(KERBOLO_BUILD_TESTS)
    set(all ALL)
else()
    set(all "")
endif()
add_custom_target(windows_dist ${all} DEPENDS ${KERBOLO_WINDOWS_ZIP} ${KERBOLO_WINDOWS_SETUP})
