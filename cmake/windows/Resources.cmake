# The resources every Windows program of Kerbolo carries: a manifest (asInvoker, dpi awareness,
# the supported systems), the program icon and the version information of the project's version.
#   kerbolo_windows_resources(TARGET DESCRIPTION "text" [COMMON_CONTROLS])
# COMMON_CONTROLS asks for the common controls 6 (the themed ones), for a window program. The
# icon is packed at build time from the PNGs the images script draws.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(KERBOLO_WINDOWS_RESOURCES_DIR ${PROJECT_SOURCE_DIR}/resources/windows)
set(KERBOLO_WINDOWS_ICON ${PROJECT_BINARY_DIR}/windows/kerbolo.ico)
set(KERBOLO_WINDOWS_ICON_IMAGES
    ${PROJECT_SOURCE_DIR}/resources/images/icons/kerbolo-16.png
    ${PROJECT_SOURCE_DIR}/resources/images/kerbolo.png # the 32 x 32 pixel original
    ${PROJECT_SOURCE_DIR}/resources/images/icons/kerbolo-48.png
    ${PROJECT_SOURCE_DIR}/resources/images/icons/kerbolo-64.png
    ${PROJECT_SOURCE_DIR}/resources/images/icons/kerbolo-128.png
    ${PROJECT_SOURCE_DIR}/resources/images/icons/kerbolo-256.png)
# The sizes of those images, which the icon's test expects.
set(KERBOLO_WINDOWS_ICON_SIZES 16 32 48 64 128 256)
add_custom_command(OUTPUT ${KERBOLO_WINDOWS_ICON}
    COMMAND Python3::Interpreter ${KERBOLO_WINDOWS_RESOURCES_DIR}/make_ico.py
            ${KERBOLO_WINDOWS_ICON} ${KERBOLO_WINDOWS_ICON_IMAGES}
    DEPENDS ${KERBOLO_WINDOWS_RESOURCES_DIR}/make_ico.py ${KERBOLO_WINDOWS_ICON_IMAGES}
    COMMENT "Packing the program icon"
    VERBATIM)
add_custom_target(kerbolo_windows_icon DEPENDS ${KERBOLO_WINDOWS_ICON})

function(kerbolo_windows_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "COMMON_CONTROLS" "DESCRIPTION" "")
    if(NOT arg_DESCRIPTION)
        message(FATAL_ERROR "kerbolo_windows_resources(${target}): DESCRIPTION is required")
    endif()
    # Four numbers, as the version resource and the manifest take them: 2.2 is 2.2.0.0.
    set(numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
        ${PROJECT_VERSION_TWEAK})
    list(TRANSFORM numbers REPLACE "^$" "0")
    list(JOIN numbers "," KERBOLO_RC_VERSION_COMMAS)
    list(JOIN numbers "." KERBOLO_RC_VERSION_DOTTED)
    set(KERBOLO_RC_NAME ${target})
    set(KERBOLO_RC_FILE_NAME ${target}${CMAKE_EXECUTABLE_SUFFIX})
    set(KERBOLO_RC_DESCRIPTION ${arg_DESCRIPTION})
    set(KERBOLO_RC_COMPANY "The Kerbolo authors")
    set(KERBOLO_RC_MANIFEST_DEPENDENCIES "")
    if(arg_COMMON_CONTROLS)
        set(KERBOLO_RC_MANIFEST_DEPENDENCIES [[
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>]])
    endif()
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    set(KERBOLO_RC_MANIFEST ${folder}/${target}.manifest)
    set(KERBOLO_RC_ICON ${KERBOLO_WINDOWS_ICON})
    configure_file(${KERBOLO_WINDOWS_RESOURCES_DIR}/program.manifest.in ${KERBOLO_RC_MANIFEST}
        @ONLY)
    configure_file(${KERBOLO_WINDOWS_RESOURCES_DIR}/program.rc.in ${folder}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${folder}/${target}.rc)
    # windres reads the manifest and the icon: a change to either compiles the script again.
    set_source_files_properties(${folder}/${target}.rc PROPERTIES
        OBJECT_DEPENDS "${KERBOLO_RC_MANIFEST};${KERBOLO_WINDOWS_ICON}")
    target_include_directories(${target} PRIVATE ${KERBOLO_WINDOWS_RESOURCES_DIR})
    add_dependencies(${target} kerbolo_windows_icon)
endfunction()
