# The browser build's libraries, under the target names the folders already link to, so every
# folder's CMakeLists.txt reads the same for the desktop and the page. scripts/web builds the
# libraries into ARROWFALL_WEB_PREFIX from Debian's sources; the header-only ones come from the
# host's /usr/include through a folder of links (the whole of /usr/include would shadow
# emscripten's own C library headers).
set(ARROWFALL_WEB_PREFIX "" CACHE PATH "Where scripts/web installed the libraries built for the browser")
if(NOT ARROWFALL_WEB_PREFIX)
  message(FATAL_ERROR "the browser build is made by scripts/web (ARROWFALL_WEB_PREFIX is not set)")
endif()

set(web_host_include ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${web_host_include})
foreach(dir boost nlohmann spdlog fmt CLI)
  file(CREATE_LINK /usr/include/${dir} ${web_host_include}/${dir} SYMBOLIC)
endforeach()

function(web_interface name)
  if(NOT TARGET ${name})
    add_library(${name} INTERFACE IMPORTED GLOBAL)
  endif()
  target_include_directories(${name} INTERFACE ${ARGN})
endfunction()

# Full paths: a -lSDL2_mixer would switch on emscripten's downloading port of the same name.
function(web_archives name)
  set(archives)
  foreach(archive ${ARGN})
    list(APPEND archives ${ARROWFALL_WEB_PREFIX}/lib/lib${archive}.a)
  endforeach()
  target_link_libraries(${name} INTERFACE ${archives})
endfunction()

web_interface(nlohmann_json::nlohmann_json ${web_host_include})
web_interface(Boost::headers ${web_host_include})
web_interface(CLI11::CLI11 ${web_host_include})
web_interface(spdlog::spdlog ${web_host_include})
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
web_interface(Threads::Threads)   # no threads in the page: everything runs on the main thread
web_interface(SQLite::SQLite3 ${ARROWFALL_WEB_PREFIX}/include)
web_archives(SQLite::SQLite3 sqlite3)
web_interface(PkgConfig::HEADLESS_VORBISFILE ${ARROWFALL_WEB_PREFIX}/include)
web_archives(PkgConfig::HEADLESS_VORBISFILE vorbisfile vorbis ogg)
web_interface(PkgConfig::ARROWFALL_SDL2 ${ARROWFALL_WEB_PREFIX}/include ${ARROWFALL_WEB_PREFIX}/include/SDL2)
web_archives(PkgConfig::ARROWFALL_SDL2 SDL2_mixer SDL2_ttf freetype SDL2_image SDL2 vorbisfile vorbis ogg)
# A self-built SDL2 calls two of emscripten's JavaScript helpers that only its port pulls in;
# the list goes in a file, out of reach of the shell's and ninja's dollar signs.
file(WRITE ${CMAKE_BINARY_DIR}/sdl-library-functions.json "[\"$autoResumeAudioContext\", \"$dynCall\"]")
target_link_options(PkgConfig::ARROWFALL_SDL2 INTERFACE
  "SHELL:-s DEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/sdl-library-functions.json" -lGL)

# The language of the desktop build on emscripten 3.1.6 (clang 14, libc++ 13): exceptions on,
# tail calls for the routines' symmetric transfer, and Asio told that invoke_result exists
# (it looks for result_of, which C++20 removed).
add_compile_options(-fexceptions -mtail-call -Wno-deprecated-experimental-coroutine)
add_compile_definitions(BOOST_ASIO_HAS_STD_INVOKE_RESULT=1)
add_link_options(-fexceptions -mtail-call)
