# System libraries, all from Debian packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(X11)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(ZLIB REQUIRED)
# Archive entries are inflated in one call into a buffer of their known size, and the
# tool compresses them; libdeflate does both whole-buffer jobs markedly faster than zlib.
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
# The tool reads and writes demo descriptions with it, and the tests read the tool's
# JSON with it (ordered_json keeps the key order).
find_package(nlohmann_json 3 REQUIRED)
# Descriptions are parsed with simdjson: a big one in a fraction of nlohmann's time and
# memory (nlohmann still says what is wrong with a text that is not JSON).
find_package(simdjson REQUIRED)
# The tool's pictures (plot, contact sheets) are drawn with cairo, which writes PNG,
# SVG and PDF from one drawing; the timeline's waveform is decoded with vorbisfile.
# Both are linked into the tool only, never into the player.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)

# FLTK: Debian's package ships fltk-config; its CMake files are not reliable.
find_program(FLTK_CONFIG fltk-config REQUIRED)
execute_process(COMMAND ${FLTK_CONFIG} --cxxflags OUTPUT_VARIABLE _fltk_cflags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${FLTK_CONFIG} --use-images --ldflags OUTPUT_VARIABLE _fltk_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(_fltk_cflags UNIX_COMMAND "${_fltk_cflags}")
separate_arguments(_fltk_libs UNIX_COMMAND "${_fltk_libs}")
list(FILTER _fltk_cflags EXCLUDE REGEX "^-D_FORTIFY_SOURCE|^-O")
add_library(fltk_lib INTERFACE)
target_compile_options(fltk_lib INTERFACE ${_fltk_cflags})
target_link_libraries(fltk_lib INTERFACE ${_fltk_libs})

if(VELKARAM_TESTS)
  find_package(GTest REQUIRED)
  # The tool tests read the SVG pictures as XML.
  pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
  include(GoogleTest)
endif()
if(VELKARAM_BENCH)
  find_package(benchmark REQUIRED)
endif()

# ffmpeg (with ffprobe) is run, not linked: `velkaram render --video` pipes its frames
# into it, and the tests read the videos back with ffprobe. A missing ffmpeg is found at
# run time and reported there.
