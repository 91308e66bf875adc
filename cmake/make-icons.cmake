# Makes every form of the icon from src/icon/grade-average.svg: a PNG at
# each of the freedesktop icon theme's fixed sizes, a Windows .ico that
# holds 16 to 256 pixels, every one as its PNG, as Windows Vista and later
# read them (the manifest declares Vista and later; a bitmap at each size
# made the .ico, and so the program, 92 KB larger),
# and the side picture of the installer's welcome and finish pages.
# The results are committed beside the SVG; `.ci/run icons` makes them again
# and fails if they differ, so run this after changing the SVG:
#
#   cmake -DOUT=src/icon -P cmake/make-icons.cmake
#
# (apt-get install librsvg2-bin icoutils netpbm).  rsvg-convert writes no
# time into a PNG, icotool none into an .ico and ppmtobmp none into a
# .bmp, so the same SVG gives the same bytes.

cmake_minimum_required(VERSION 3.25)
get_filename_component(source "${CMAKE_CURRENT_LIST_DIR}/../src/icon/grade-average.svg" ABSOLUTE)
if(NOT OUT)
    message(FATAL_ERROR "OUT must name the folder for the icons: cmake -DOUT=src/icon -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
find_program(PNGTOPNM pngtopnm REQUIRED)
find_program(PPMTOBMP ppmtobmp REQUIRED)
file(MAKE_DIRECTORY "${OUT}")

set(sizes 16 24 32 48 64 128 256)
set(in_ico)
foreach(size IN LISTS sizes)
    set(png "${OUT}/grade-average-${size}.png")
    execute_process(COMMAND "${RSVG_CONVERT}" --width=${size} --height=${size} --format=png
            --output=${png} "${source}"
        COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND in_ico --raw=${png})
endforeach()
execute_process(COMMAND "${ICOTOOL}" --create --output=${OUT}/grade-average.ico ${in_ico}
    COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Icons written to ${OUT}: ${sizes} pixels, and grade-average.ico")

# The side picture: drawn 164 by 314, the shape the pages lay it out in,
# and made at twice that, 328 by 628 pixels, so that a screen at 200 %
# shows it sharp (the pages scale it down, keeping its proportions, to
# the room they have); the icon near its top on a pale tint of the icon's
# blue, as the 24-bit BMP that the installer's builder takes.  The icon's drawing goes
# into a picture of that size as a nested <svg>, so that one renderer
# draws both.
file(READ "${source}" icon)
string(REGEX REPLACE "^.*<svg[^>]*>" "" drawing "${icon}")
string(REGEX REPLACE "</svg>.*$" "" drawing "${drawing}")
string(CONCAT side_svg
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"164\" height=\"314\">\n"
    "  <rect width=\"164\" height=\"314\" fill=\"#e4ecf5\"/>\n"
    "  <svg x=\"18\" y=\"36\" width=\"128\" height=\"128\" viewBox=\"0 0 256 256\">"
    "${drawing}</svg>\n"
    "</svg>\n")
string(RANDOM LENGTH 12 scratch_name)
set(scratch "${OUT}/.side-picture-${scratch_name}")
file(MAKE_DIRECTORY "${scratch}")
file(WRITE "${scratch}/side.svg" "${side_svg}")
execute_process(COMMAND "${RSVG_CONVERT}" --width=328 --height=628 --format=png
        --output=${scratch}/side.png "${scratch}/side.svg"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${PNGTOPNM}" "${scratch}/side.png"
    COMMAND "${PPMTOBMP}" -bpp=24
    OUTPUT_FILE "${OUT}/installer-side.bmp"
    ERROR_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${scratch}")
message(STATUS "Side picture written to ${OUT}: installer-side.bmp, 328 by 628 pixels")
