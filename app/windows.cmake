# The Windows tool: one static 32-bit exe that imports only Windows' own DLLs,
# with its icon, manifest, version record and pictures built in.

set(VELTRASK_ASSETS_DIR ${PROJECT_SOURCE_DIR}/assets CACHE PATH
  "Folder with the window's pictures (*.jpg) and the program icon (veltrask.ico)")
set(veltrask_pictures
  bg Image1 Image2 Image3 Image4 minimize_def minimize_on close_def close_on apply_def apply_on)
list(TRANSFORM veltrask_pictures PREPEND ${VELTRASK_ASSETS_DIR}/)
list(TRANSFORM veltrask_pictures APPEND .jpg)

# The skinned window.
add_library(veltrask_forms_win32 STATIC ${PROJECT_SOURCE_DIR}/ui/forms_win32.cpp)
target_link_libraries(veltrask_forms_win32 PUBLIC veltrask_platform gdiplus comctl32 shlwapi ole32 shell32 uuid)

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
  ${CMAKE_CURRENT_SOURCE_DIR}/resource.h ${veltrask_pictures})
set_source_files_properties(veltrask.rc PROPERTIES OBJECT_DEPENDS "${veltrask_rc_inputs}")

add_executable(veltrask WIN32 main_win32.cpp veltrask.rc ${veltrask_icon_rc})
# windres looks for the files the script names on its include path.
target_include_directories(veltrask PRIVATE
  $<$<COMPILE_LANGUAGE:RC>:${CMAKE_CURRENT_SOURCE_DIR}>
  $<$<COMPILE_LANGUAGE:RC>:${CMAKE_CURRENT_BINARY_DIR}>
  $<$<COMPILE_LANGUAGE:RC>:${VELTRASK_ASSETS_DIR}>)
# -s: the static C++ runtime brings its debug information, which the exe need not carry.
target_link_options(veltrask PRIVATE -municode -s)
target_link_libraries(veltrask PRIVATE veltrask_forms_win32)
set_target_properties(veltrask PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
