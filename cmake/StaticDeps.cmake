# Start-up to the first frame is dominated by the dynamic loader: every shared
# library costs its symbol lookups, about a million instructions for each of
# the larger ones (measured by bench/startup). So the libraries the program
# bundles are linked from their static archives. SDL2 stays shared: it loads
# the system's video and audio back ends itself, and the C library with it.

# The installed program links the system's shared libraries, as a Debian
# package must (cmake/parts/install.cmake). BASALT_SHARED_LIBRARIES keeps the
# shared library each target stood for before it was pointed at its archive,
# and those of the archives it needs after it.
function(basalt_remember_shared target type)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(shared ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(shared ${target} IMPORTED_LOCATION)
    get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
    if(NOT shared AND configs)
      list(GET configs 0 config)
      get_target_property(shared ${target} IMPORTED_LOCATION_${config})
    endif()
  endif()
  foreach(item ${ARGN})
    string(REGEX REPLACE "\\.a$" ".so" library "${item}")
    if(NOT library STREQUAL item AND EXISTS ${library})
      list(APPEND shared ${library})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY BASALT_SHARED_LIBRARIES ${shared})
endfunction()

# Points an imported target found as a shared library at lib<name>.a; the
# further arguments are what the archive needs linked after it.
function(basalt_static_archive target name)
  find_library(BASALT_ARCHIVE_${name} NAMES lib${name}.a REQUIRED)
  set(archive ${BASALT_ARCHIVE_${name}})
  get_target_property(type ${target} TYPE)
  basalt_remember_shared(${target} ${type} ${ARGN})
  if(type STREQUAL "INTERFACE_LIBRARY")
    # pkg-config targets name their libraries in the link interface.
    set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES ${archive} ${ARGN})
    return()
  endif()
  set_property(TARGET ${target} PROPERTY IMPORTED_LOCATION ${archive})
  get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
  if(configs)
    foreach(config ${configs})
      set_property(TARGET ${target} PROPERTY IMPORTED_LOCATION_${config} ${archive})
    endforeach()
  endif()
  if(ARGN)
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${ARGN})
  endif()
endfunction()

find_library(BASALT_ARCHIVE_bz2 NAMES libbz2.a REQUIRED)
find_library(BASALT_ARCHIVE_brotlidec NAMES libbrotlidec.a REQUIRED)
find_library(BASALT_ARCHIVE_brotlicommon NAMES libbrotlicommon.a REQUIRED)

basalt_static_archive(ZLIB::ZLIB z)
basalt_static_archive(PNG::PNG png16)
basalt_static_archive(JPEG::JPEG jpeg)
basalt_static_archive(GIF::GIF gif)
basalt_static_archive(SQLite::SQLite3 sqlite3 m ${CMAKE_DL_LIBS} Threads::Threads)
basalt_static_archive(Freetype::Freetype freetype
  PNG::PNG ZLIB::ZLIB ${BASALT_ARCHIVE_bz2} ${BASALT_ARCHIVE_brotlidec} ${BASALT_ARCHIVE_brotlicommon} m)
basalt_static_archive(PkgConfig::OGG ogg)
basalt_static_archive(PkgConfig::SPEEX speex m)
basalt_static_archive(PkgConfig::TREMOR vorbisidec ${BASALT_ARCHIVE_ogg})
