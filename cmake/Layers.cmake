# The layers' include roots. Includes are spelled from the source root ("gameplay/Play.h"), so
# a library given the source root could include any folder, and only tests/layers would notice.
# Instead each layer's library compiles against, and exports, a folder of the build tree that
# holds links to its own folder and to the folders its row below may include, nothing else:
#
#   build/include/gameplay/gameplay  -> <source>/gameplay
#   build/include/gameplay/ads       -> <source>/ads    ...
#
# A library also sees the roots its libraries export (each only of layers below it), which is
# how a header of a layer below finds its own includes. So an include up the table is a "file
# not found" in the layer that wrote it. tests/layers stays the fast and complete check: it also
# catches a sideways include between two roots a library happens to see together.
#
# The rows are README "The code" and tests/layers/layers_test.cpp. A row here may not be looser
# than the test's; a stricter one fails the build of the file that needs more.
# Tests, benchmarks, fuzz targets and the programs of app/ see the whole source root.

set(ARROWFALL_LAYERS
  app server scenes menus songs gameplay ads telemetry content state
  platform/headless platform/sdl platform/services platform/web platform/net platform engine)

set(arrowfall_layer_app
  scenes menus songs gameplay ads telemetry state engine
  platform platform/headless platform/sdl platform/services platform/net platform/web)
set(arrowfall_layer_server telemetry state engine platform/net)
set(arrowfall_layer_scenes menus songs gameplay ads telemetry state engine platform/services)
set(arrowfall_layer_menus songs gameplay ads telemetry state engine platform/services)
set(arrowfall_layer_songs gameplay ads telemetry state engine)
set(arrowfall_layer_gameplay ads telemetry state engine)
set(arrowfall_layer_ads telemetry state engine platform/services)
set(arrowfall_layer_telemetry state engine platform/services platform/net)
# The generators rate the charts they write with the game's own chart rating.
set(arrowfall_layer_content state engine gameplay)
set(arrowfall_layer_state engine)
set(arrowfall_layer_platform/headless engine platform)
set(arrowfall_layer_platform/sdl engine platform)
set(arrowfall_layer_platform/services engine)
set(arrowfall_layer_platform/web engine platform/net)
set(arrowfall_layer_platform/net)
set(arrowfall_layer_platform engine)
set(arrowfall_layer_engine)

# arrowfall_layer_of(DIR OUT): the layer of a source folder, the longest folder of the table
# that holds it.
function(arrowfall_layer_of dir out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(best "")
  foreach(layer ${ARROWFALL_LAYERS})
    string(LENGTH "${layer}" length)
    string(LENGTH "${best}" best_length)
    string(FIND "${rel}/" "${layer}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best ${layer})
    endif()
  endforeach()
  if(best STREQUAL "")
    message(FATAL_ERROR "${rel} is in no layer of cmake/Layers.cmake; give it a row there and in tests/layers")
  endif()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# arrowfall_layer_root(LAYER OUT): the include root of LAYER, made afresh at the first call of
# each configure, so a row that lost a folder loses its link too.
function(arrowfall_layer_root layer out)
  string(REPLACE "/" "-" name ${layer})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  get_property(made GLOBAL PROPERTY arrowfall_layer_root_${name})
  if(NOT made)
    # The links are removed, never what they point to.
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    foreach(folder ${layer} ${arrowfall_layer_${layer}})
      # A folder whose subfolders are layers of their own (platform/) lends only its own files.
      set(parent_of_layers FALSE)
      foreach(other ${ARROWFALL_LAYERS})
        string(FIND "${other}" "${folder}/" at)
        if(at EQUAL 0)
          set(parent_of_layers TRUE)
        endif()
      endforeach()
      if(parent_of_layers)
        file(MAKE_DIRECTORY ${root}/${folder})
        file(GLOB own_files CONFIGURE_DEPENDS LIST_DIRECTORIES false
          ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.inl)
        foreach(file ${own_files})
          get_filename_component(file_name ${file} NAME)
          file(CREATE_LINK ${file} ${root}/${folder}/${file_name} SYMBOLIC)
        endforeach()
      else()
        get_filename_component(parent ${root}/${folder} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY arrowfall_layer_root_${name} TRUE)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# arrowfall_layer_includes(TARGET PUBLIC|PRIVATE [LAYER]): TARGET compiles against its layer's
# root (the layer of the folder it is defined in, unless named), and exports it if PUBLIC.
function(arrowfall_layer_includes target scope)
  if(ARGC GREATER 2)
    set(layer ${ARGV2})
  else()
    arrowfall_layer_of(${CMAKE_CURRENT_SOURCE_DIR} layer)
  endif()
  arrowfall_layer_root(${layer} root)
  target_include_directories(${target} ${scope} ${root})
endfunction()
