# The Linux tool, in two parts. `veltrask`, the one program players and
# scripts start, runs the command line and links no Qt: a command run maps
# no Qt and no ICU library. Started without arguments it opens the window's
# library (window_qt.cpp: the skinned window on Qt 6 Widgets, with the
# pictures built in as Qt resources) and runs the window in its own process,
# so that its name, pid, window class and qt.conf stay the program's.
# Installed, the library is in lib/<multiarch>/veltrask/ beside bin/
# (VELTRASK_WINDOW_DIR from the program's folder); in the build tree it lies
# beside the program.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

# Code that goes into the window's library is position-independent.
set_target_properties(veltrask_core veltrask_platform PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(veltrask_forms_qt STATIC
  ${VELTRASK_FORMS_QT_SOURCES}
  ${PROJECT_SOURCE_DIR}/ui/first_paint_none.cpp
  ${PROJECT_BINARY_DIR}/generated/assets/assets.qrc
)
set_target_properties(veltrask_forms_qt PROPERTIES AUTORCC ON POSITION_INDEPENDENT_CODE ON)
# xcb: the window's Motif hints on X11.
target_link_libraries(veltrask_forms_qt PUBLIC veltrask_core Qt6::Widgets xcb)

# Where the window's library is installed, and so where the program looks for
# it from its own folder, bin/ (global: packaging/ and bench/ use them too):
# a package's private libraries go to lib/<multiarch>/<package>/ (and a
# library right under lib/<package>/ would make CPack call ldconfig in the
# .deb's scripts, which lintian warns of).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(window_dir lib/${CMAKE_LIBRARY_ARCHITECTURE}/veltrask)
else()
  set(window_dir lib/veltrask)
endif()
set(VELTRASK_WINDOW_INSTALL_DIR ${window_dir} CACHE INTERNAL "")
set(VELTRASK_WINDOW_DIR ../${VELTRASK_WINDOW_INSTALL_DIR} CACHE INTERNAL "")

# veltrask_window_library(TARGET OUTPUT_DIR SOURCES...): the window's library
# (libveltrask_window.so) from window_qt.cpp and SOURCES, in OUTPUT_DIR. It
# exports its entry alone (app/window_wine.h): the code it holds of the core
# and of Qt's users is its own, hidden from the program's.
function(veltrask_window_library target output_dir)
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/app/window_qt.cpp ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME veltrask_window
    LIBRARY_OUTPUT_DIRECTORY ${output_dir} CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
endfunction()

# veltrask_program(TARGET WINDOW_LIBRARY): the program, from main_wine.cpp,
# that opens WINDOW_LIBRARY for its window.
function(veltrask_program target window_library)
  add_executable(${target} ${PROJECT_SOURCE_DIR}/app/main_wine.cpp)
  target_link_libraries(${target} PRIVATE veltrask_platform ${CMAKE_DL_LIBS})
  target_compile_definitions(${target} PRIVATE VELTRASK_WINDOW_DIR="${VELTRASK_WINDOW_DIR}"
    VELTRASK_WINDOW_FILE="$<TARGET_FILE_NAME:${window_library}>")
  add_dependencies(${target} ${window_library})
endfunction()

veltrask_window_library(veltrask_window ${PROJECT_BINARY_DIR})
target_link_libraries(veltrask_window PRIVATE veltrask_forms_qt veltrask_platform)
veltrask_program(veltrask veltrask_window)
set_target_properties(veltrask PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
