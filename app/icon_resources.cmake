# Writes the program icon's resources from an .ico file, as resource-script
# text for veltrask.rc to #include: the icon image as raw RT_ICON data (type 3)
# named IDI_VELTRASK_IMAGE, and the icon group (RT_GROUP_ICON, type 14) named
# IDI_VELTRASK that refers to it. windres's ICON statement would number the
# image itself, from 1.
#   cmake -DICO=<file.ico> -DOUT=<file> -P icon_resources.cmake
#
# An .ico is an ICONDIR (reserved 0, type 1, count: three WORDs) and `count`
# 16-byte ICONDIRENTRYs (width, height, colours, reserved: BYTEs; planes, bit
# count: WORDs; bytes in image, image offset: DWORDs), then the images. A group
# entry is the same first 12 bytes followed by the WORD id of its RT_ICON.
cmake_minimum_required(VERSION 3.25)

file(READ "${ICO}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")

# The bytes [offset, offset + count) as resource-script raw data: little-endian
# WORDs, and a one-byte string for an odd last byte (windres adds no terminator
# to strings in raw data).
function(raw_data out offset count)
  set(text "")
  set(column 0)
  math(EXPR end "${offset} + ${count}")
  set(i ${offset})
  while(i LESS end)
    math(EXPR next "${i} + 1")
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 low)
    if(next LESS end)
      math(EXPR at_high "${at} + 2")
      string(SUBSTRING "${hex}" ${at_high} 2 high)
      string(APPEND text "0x${high}${low},")
      math(EXPR i "${i} + 2")
    else()
      string(APPEND text "\"\\x${low}\",")
      math(EXPR i "${i} + 1")
    endif()
    math(EXPR column "${column} + 1")
    if(column EQUAL 12)
      string(APPEND text "\n")
      set(column 0)
    endif()
  endwhile()
  string(REGEX REPLACE ",\n?$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(read_le out offset count)
  set(value 0)
  math(EXPR last "${offset} + ${count} - 1")
  foreach(i RANGE ${last} ${offset} -1)
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "(${value} << 8) + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

if(size LESS 22)
  message(FATAL_ERROR "${ICO}: too short for an icon")
endif()
read_le(reserved 0 2)
read_le(type 2 2)
read_le(count 4 2)
if(NOT reserved EQUAL 0 OR NOT type EQUAL 1)
  message(FATAL_ERROR "${ICO}: not an icon file")
endif()
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${ICO}: holds ${count} images; the program icon is one image")
endif()
read_le(bytes 14 4)
read_le(offset 18 4)
math(EXPR image_end "${offset} + ${bytes}")
if(bytes EQUAL 0 OR image_end GREATER size)
  message(FATAL_ERROR "${ICO}: the image lies outside the file")
endif()

raw_data(header 0 6)
raw_data(entry 6 12)
raw_data(image ${offset} ${bytes})
file(WRITE "${OUT}.tmp"
"// Written by icon_resources.cmake from ${ICO}.
IDI_VELTRASK_IMAGE 3 BEGIN
${image}
END
IDI_VELTRASK 14 BEGIN ${header}, ${entry}, IDI_VELTRASK_IMAGE END
")
file(RENAME "${OUT}.tmp" "${OUT}")
