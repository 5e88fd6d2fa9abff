# The Windows tool: one static 32-bit exe that imports only Windows' own DLLs,
# with its icon, manifest, version record and pictures built in.

set(veltrask_pictures ${VELTRASK_PICTURES})
list(TRANSFORM veltrask_pictures PREPEND ${VELTRASK_ASSETS_DIR}/)
list(TRANSFORM veltrask_pictures APPEND .jpg)

# The manifest is built in as it is, so it cannot take the version from
# base/version.h: make sure that it names the same one.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/veltrask.manifest manifest_identity
  REGEX "<assemblyIdentity type=\"win32\" name=\"Veltrask\"")
if(NOT manifest_identity MATCHES "version=\"${PROJECT_VERSION}.0\"")
  message(FATAL_ERROR "app/veltrask.manifest: its assemblyIdentity version is not "
    "${PROJECT_VERSION}.0, the project's version")
endif()

# The skinned window.
add_library(veltrask_forms_win32 STATIC ${VELTRASK_FORMS_WIN32_SOURCES}
  ${PROJECT_SOURCE_DIR}/ui/first_paint_none.cpp)
# The libraries, also for bench/. GDI+, which zooms the pictures on a scaled
# screen, is loaded when it first does (ui/pictures_win32.cpp).
set(VELTRASK_FORMS_WIN32_LIBS veltrask_platform comctl32 ole32 uuid CACHE INTERNAL "")
target_link_libraries(veltrask_forms_win32 PUBLIC ${VELTRASK_FORMS_WIN32_LIBS})
target_compile_options(veltrask_forms_win32 PRIVATE ${VELTRASK_WIN32_CODE_OPTIONS})

# The icon's resources, written from the .ico at build time (see icon_resources.cmake).
set(veltrask_icon_rc ${CMAKE_CURRENT_BINARY_DIR}/veltrask_icon.inc)
add_custom_command(OUTPUT ${veltrask_icon_rc}
  COMMAND ${CMAKE_COMMAND} -DICO=${VELTRASK_ASSETS_DIR}/veltrask.ico -DOUT=${veltrask_icon_rc}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/icon_resources.cmake
  DEPENDS ${VELTRASK_ASSETS_DIR}/veltrask.ico ${CMAKE_CURRENT_SOURCE_DIR}/icon_resources.cmake
  COMMENT "Writing the icon resources from veltrask.ico")
set_source_files_properties(${veltrask_icon_rc} PROPERTIES HEADER_FILE_ONLY TRUE)
# windres reads these files, but CMake sees only the script's #includes.
set(veltrask_rc_inputs ${veltrask_icon_rc} ${CMAKE_CURRENT_SOURCE_DIR}/veltrask.manifest
  ${CMAKE_CURRENT_SOURCE_DIR}/resource.h ${PROJECT_BINARY_DIR}/generated/base/version.h
  ${PROJECT_BINARY_DIR}/generated/assets/veltrask_pictures.inc
  ${veltrask_pictures})
set_source_files_properties(veltrask.rc PROPERTIES OBJECT_DEPENDS "${veltrask_rc_inputs}")

add_executable(veltrask WIN32 main_win32.cpp veltrask.rc ${veltrask_icon_rc})
# windres looks for the files the script names on its include path.
target_include_directories(veltrask PRIVATE
  $<$<COMPILE_LANGUAGE:RC>:${CMAKE_CURRENT_SOURCE_DIR}>
  $<$<COMPILE_LANGUAGE:RC>:${CMAKE_CURRENT_BINARY_DIR}>
  $<$<COMPILE_LANGUAGE:RC>:${PROJECT_BINARY_DIR}/generated/assets>
  $<$<COMPILE_LANGUAGE:RC>:${VELTRASK_ASSETS_DIR}>)
# -s: the static C++ runtime brings its debug information, which the exe need not carry.
# --no-insert-timestamp: the PE header's TimeDateStamp stays 0 instead of the link
# time, so that the same sources link to the same bytes.
# --gc-sections: what nothing calls is left out (VELTRASK_WIN32_LINK_OPTIONS).
target_link_options(veltrask PRIVATE -municode -s -Wl,--no-insert-timestamp
  ${VELTRASK_WIN32_LINK_OPTIONS})
target_compile_options(veltrask PRIVATE ${VELTRASK_WIN32_CODE_OPTIONS})
target_link_libraries(veltrask PRIVATE veltrask_forms_win32)
set_target_properties(veltrask PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
