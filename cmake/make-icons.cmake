# Makes every form of the icon from src/icon/grade-average.svg: a PNG at
# each of the freedesktop icon theme's fixed sizes, and a Windows .ico that
# holds 16 to 256 pixels (256 as PNG, as Windows Vista and later read it).
# The results are committed beside the SVG; `.ci/run icons` makes them again
# and fails if they differ, so run this after changing the SVG:
#
#   cmake -DOUT=src/icon -P cmake/make-icons.cmake
#
# (apt-get install librsvg2-bin icoutils).  rsvg-convert writes no time
# into a PNG and icotool none into an .ico, so the same SVG gives the same
# bytes.

cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/../src/icon/grade-average.svg" ABSOLUTE)
if(NOT OUT)
    message(FATAL_ERROR "OUT must name the folder for the icons: cmake -DOUT=src/icon -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
file(MAKE_DIRECTORY "${OUT}")

set(sizes 16 24 32 48 64 128 256)
set(in_ico)
foreach(size IN LISTS sizes)
    set(png "${OUT}/grade-average-${size}.png")
    execute_process(COMMAND "${RSVG_CONVERT}" --width=${size} --height=${size} --format=png
            --output=${png} "${source}"
        COMMAND_ERROR_IS_FATAL ANY)
    if(size EQUAL 256)
        list(APPEND in_ico --raw=${png})
    else()
        list(APPEND in_ico ${png})
    endif()
endforeach()
execute_process(COMMAND "${ICOTOOL}" --create --output=${OUT}/grade-average.ico ${in_ico}
    COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Icons written to ${OUT}: ${sizes} pixels, and grade-average.ico")
