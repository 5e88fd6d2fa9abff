# The window's pictures, the one list of them: each is assets/<name>.jpg, named
# after the control that holds it. The Windows resource script's RCDATA entries
# and the Qt resource file are written from it (veltrask_write_picture_resources),
# the exe's resource check reads it, and the layout table's test compares the
# table with it.
set(VELTRASK_PICTURES
  bg Image1 Image2 Image3 Image4 minimize_def minimize_on close_def close_on apply_def apply_on)

# Writes into `out`: veltrask_pictures.inc, the RCDATA entries for
# veltrask.rc (each named after its file's stem), and assets.qrc, the Qt
# resources under :/assets/ (the pictures and the icon), from `assets_dir`.
function(veltrask_write_picture_resources assets_dir out)
  set(rc "// Written by assets/pictures.cmake: the window's pictures as RCDATA.\n")
  set(qrc "<!DOCTYPE RCC>\n<!-- Written by assets/pictures.cmake. -->\n<RCC version=\"1.0\">\n")
  string(APPEND qrc "  <qresource prefix=\"/assets\">\n")
  foreach(name ${VELTRASK_PICTURES})
    string(APPEND rc "${name} RCDATA \"${name}.jpg\"\n")
    string(APPEND qrc "    <file alias=\"${name}.jpg\">${assets_dir}/${name}.jpg</file>\n")
  endforeach()
  string(APPEND qrc "    <file alias=\"veltrask.ico\">${assets_dir}/veltrask.ico</file>\n")
  string(APPEND qrc "  </qresource>\n</RCC>\n")
  file(CONFIGURE OUTPUT ${out}/veltrask_pictures.inc CONTENT "${rc}" @ONLY)
  file(CONFIGURE OUTPUT ${out}/assets.qrc CONTENT "${qrc}" @ONLY)
endfunction()

# Makes `out` a picture folder like the artwork folder, for test builds: each
# picture (and the icon) a link to the one in `override_dir` where that folder
# has it, else to the artwork's.
function(veltrask_picture_folder out override_dir)
  file(MAKE_DIRECTORY ${out})
  foreach(file ${VELTRASK_PICTURES} veltrask)
    set(ext .jpg)
    if(file STREQUAL veltrask)
      set(ext .ico)
    endif()
    set(source ${VELTRASK_ASSETS_DIR}/${file}${ext})
    if(EXISTS ${override_dir}/${file}${ext})
      set(source ${override_dir}/${file}${ext})
    endif()
    file(CREATE_LINK ${source} ${out}/${file}${ext} SYMBOLIC)
  endforeach()
endfunction()
