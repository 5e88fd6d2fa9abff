# veltrask-<version>-windows-x86.zip: veltrask.exe, README.txt, SHA256SUMS.

set(veltrask_zip ${VELTRASK_RELEASE_DIR}/veltrask-${PROJECT_VERSION}-windows-x86.zip)
# CRLF: Notepad before Windows 10 shows text with bare LFs on one line.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
# Rewritten only when it changes, so that a new commit time makes a new zip.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/source_date_epoch
  CONTENT "${VELTRASK_SOURCE_DATE_EPOCH}\n")

add_custom_command(OUTPUT ${veltrask_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELTRASK_RELEASE_DIR}
  COMMAND ${VELTRASK_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/make_zip.py
          --epoch ${VELTRASK_SOURCE_DATE_EPOCH} --out ${veltrask_zip}
          --sums ${CMAKE_CURRENT_BINARY_DIR}/SHA256SUMS
          $<TARGET_FILE:veltrask> ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  DEPENDS veltrask ${CMAKE_CURRENT_LIST_DIR}/make_zip.py ${CMAKE_CURRENT_BINARY_DIR}/README.txt
          ${CMAKE_CURRENT_BINARY_DIR}/source_date_epoch
  COMMENT "Writing ${veltrask_zip}"
  VERBATIM)
add_custom_target(release_zip DEPENDS ${veltrask_zip})
