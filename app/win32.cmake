# Kerbolo.exe, the Win32 window program: its entry point over ui/win32, its resources (the
# window's images and photograph; manifest, icon and version), the help documents beside it.
add_executable(Kerbolo WIN32 win32_main.cpp)
target_link_libraries(Kerbolo PRIVATE kerbolo_win32_ui kerbolo_win32_resources shell32)
kerbolo_windows_resources(Kerbolo DESCRIPTION "Kerbolo: split a file into pieces and join them"
    COMMON_CONTROLS)
add_custom_command(TARGET Kerbolo POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
        ${PROJECT_SOURCE_DIR}/docs/ReadmeEN.htm ${PROJECT_SOURCE_DIR}/docs/ReadmeCN.htm
        $<TARGET_FILE_DIR:Kerbolo>)

# Pictures of the window for docs/screenshots/ (scripts/screenshots.sh, under Wine).
add_executable(kerbolo-screenshots win32_screenshots.cpp)
target_link_libraries(kerbolo-screenshots PRIVATE kerbolo_win32_ui kerbolo_win32_resources)
target_link_options(kerbolo-screenshots PRIVATE -municode)
# Named as the window program, in a folder of its own, so that its windows carry the same title.
set_target_properties(kerbolo-screenshots PROPERTIES OUTPUT_NAME Kerbolo
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/screenshots)
kerbolo_windows_resources(kerbolo-screenshots DESCRIPTION "Kerbolo screenshots" COMMON_CONTROLS)
