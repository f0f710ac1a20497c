# The browser build (emcmake cmake, see scripts/web-build.sh): the libraries
# come as static archives from one prefix, built from Debian source packages,
# under the same target names the desktop build gets from find_package, so
# the rooms link them the same way.
set(BRAMBLETON_WEB_PREFIX "" CACHE PATH "Prefix of the libraries built for the browser")
if(NOT BRAMBLETON_WEB_PREFIX OR NOT EXISTS "${BRAMBLETON_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "BRAMBLETON_WEB_PREFIX must name the prefix scripts/web-build.sh builds the libraries into")
endif()
set(WEB_LIB ${BRAMBLETON_WEB_PREFIX}/lib)
set(WEB_INC ${BRAMBLETON_WEB_PREFIX}/include)

function(bt_web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs "")
  foreach(lib ${ARGN})
    list(APPEND libs ${WEB_LIB}/lib${lib}.a)
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}")
  target_include_directories(${name} SYSTEM INTERFACE ${WEB_INC})
endfunction()

bt_web_library(SDL2::SDL2 SDL2)
target_include_directories(SDL2::SDL2 SYSTEM INTERFACE ${WEB_INC}/SDL2)
bt_web_library(PNG::PNG png16 z)
bt_web_library(Freetype::Freetype freetype)
target_include_directories(Freetype::Freetype SYSTEM INTERFACE ${WEB_INC}/freetype2)
bt_web_library(nlohmann_json::nlohmann_json)
bt_web_library(pugixml::pugixml pugixml)
bt_web_library(libjpeg-turbo::turbojpeg turbojpeg)
bt_web_library(PkgConfig::BULLET BulletDynamics BulletCollision LinearMath)
target_include_directories(PkgConfig::BULLET SYSTEM INTERFACE ${WEB_INC}/bullet)
bt_web_library(PkgConfig::VORBISFILE vorbisfile vorbis ogg)
# Emscripten's own: OpenAL over Web Audio, GL over WebGL 2, fetch for web
# requests. Fonts come from the packed assets, not fontconfig.
add_library(OpenAL::OpenAL INTERFACE IMPORTED GLOBAL)
set_target_properties(OpenAL::OpenAL PROPERTIES INTERFACE_LINK_OPTIONS "-lopenal")
add_library(PkgConfig::EPOXY INTERFACE IMPORTED GLOBAL)
add_library(Fontconfig::Fontconfig INTERFACE IMPORTED GLOBAL)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED GLOBAL)
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# What emscripten's C++ library lacks of C++20, under the standard names.
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/web/include)
add_compile_options(-Wno-deprecated-experimental-coroutine)
# nlohmann-json, Bullet and the rest throw and catch: keep C++ exceptions.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
set(BRAMBLETON_TESTS OFF CACHE BOOL "" FORCE)
set(BRAMBLETON_BENCH OFF CACHE BOOL "" FORCE)

# The page: index.html (web/index.html), brambleton.js and .wasm, and the
# assets packed into brambleton.data (the fonts from the build, the rest from
# assets/).
function(bt_web_app target)
  set(web ${CMAKE_SOURCE_DIR}/web)
  configure_file(${web}/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)
  target_link_options(${target} PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
    -sFETCH=1 -sFORCE_FILESYSTEM=1 -lidbfs.js -sENVIRONMENT=web
    -sDISABLE_EXCEPTION_CATCHING=0
    -sEXPORTED_RUNTIME_METHODS=[ccall,FS,ENV,addRunDependency,removeRunDependency]
    "SHELL:--pre-js ${web}/pre.js"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
    "SHELL:--preload-file ${CMAKE_BINARY_DIR}/fonts@/fonts")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${web}/pre.js)
endfunction()
