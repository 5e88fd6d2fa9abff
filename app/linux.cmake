# The Linux tool: the skinned window on Qt 6 Widgets, with the pictures built in
# as Qt resources.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(veltrask_forms_qt STATIC
  ${VELTRASK_FORMS_QT_SOURCES}
  ${PROJECT_SOURCE_DIR}/ui/first_paint_none.cpp
  ${PROJECT_BINARY_DIR}/generated/assets/assets.qrc
)
set_target_properties(veltrask_forms_qt PROPERTIES AUTORCC ON)
# xcb: the window's Motif hints on X11.
target_link_libraries(veltrask_forms_qt PUBLIC veltrask_core Qt6::Widgets xcb)

add_executable(veltrask main_qt.cpp)
target_link_libraries(veltrask PRIVATE veltrask_forms_qt veltrask_platform)
set_target_properties(veltrask PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
