# quillo_library(name [link deps...]): a static library of every .cpp in the calling folder.
# Nothing is made while the folder has no sources yet.
function(quillo_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    if(ARGN)
      target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
  endif()
endfunction()
