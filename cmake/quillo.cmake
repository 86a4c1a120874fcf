# quillo_library(name [link deps...]): a static library of every .cpp in the calling folder.
function(quillo_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "quillo_library(${name}): no .cpp files in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${name} STATIC ${sources})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# quillo_link_layers(target native|fake): links a program or test to every layer of the demo
# in dependency order, then a platform backend: the configured one (native) or the recording
# one the tests use (fake). The backend comes last because the layers call platform
# functions that only a backend defines.
function(quillo_link_layers target backend)
  set(layers app shell scene music image glpng)
  if(backend STREQUAL "fake")
    list(APPEND layers platform_fake)
  elseif(backend STREQUAL "native" AND QUILLO_PLATFORM STREQUAL "win32")
    list(APPEND layers platform_win32)
  elseif(backend STREQUAL "native" AND QUILLO_PLATFORM STREQUAL "web")
    # The GL layer after every library that draws: it defines their gl* calls. The
    # threadless page has its threads in platform_web and maps files with posix/.
    list(APPEND layers platform_web platform_web_gl)
    if(QUILLO_WEB_THREADS)
      list(APPEND layers platform_posix)
    else()
      list(APPEND layers platform_posix_files)
    endif()
  elseif(backend STREQUAL "native")
    list(APPEND layers platform_sdl platform_posix)
  else()
    message(FATAL_ERROR "quillo_link_layers(${target} ${backend}): native or fake")
  endif()
  target_link_libraries(${target} PRIVATE ${layers})
endfunction()
