# JUCE's modules are compiled once per configuration and shared by the
# plug-in, the tests, the tools and the benchmark, so a second executable
# never recompiles JUCE. Only juce_audio_processors comes in two copies: the
# plug-in ships without JUCE's VST3 hosting code, which only the headless
# host needs.
#
#   lumivane_juce_common   every module but juce_audio_processors
#   lumivane_juce          + juce_audio_processors without hosting (plug-in,
#                          tests, tools, benchmark)
#   lumivane_juce_hosting  + juce_audio_processors with VST3 hosting
#                          (lumivane-host only)
#
# The two copies define the same symbols: a target links one or the other,
# never both. JUCE_PLUGINHOST_VST3 only adds the VST3PluginFormat class to
# the headers and changes no layout, so code compiled against either copy
# may be linked with the other.
#
# The usage requirements (include path and JUCE_* definitions) are public,
# so every dependent sees the configuration the modules were compiled with.

set(LUMIVANE_JUCE_MODULES
  juce_core
  juce_events
  juce_data_structures
  juce_audio_basics
  juce_audio_formats
  juce_graphics
  juce_gui_basics
  juce_gui_extra)

add_library(lumivane_juce_common STATIC)
foreach(m IN LISTS LUMIVANE_JUCE_MODULES ITEMS juce_audio_processors)
  target_compile_definitions(lumivane_juce_common PUBLIC JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()
foreach(m IN LISTS LUMIVANE_JUCE_MODULES)
  target_link_libraries(lumivane_juce_common PRIVATE juce::${m})
endforeach()

get_target_property(_juce_core_inc juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(lumivane_juce_common SYSTEM PUBLIC ${_juce_core_inc})

target_compile_definitions(lumivane_juce_common PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_MODULE_AVAILABLE_juce_audio_plugin_client=1
  $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
  LINUX=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Debian's JUCE uses the system's libpng and libjpeg; curl serves the HTTP
# requests.
target_link_libraries(lumivane_juce_common PUBLIC
  juce::pkgconfig_JUCE_CURL_LINUX_DEPS
  juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# JUCE's sources dominate a clean build; they are compiled quietly, and at
# the optimisation LUMIVANE_JUCE_OPTIMIZE asks for when it is set (later -O
# flags win over the build type's).
# In a sanitizer build JUCE's sources get LUMIVANE_JUCE_SANITIZE (empty: the
# same list as ours). Under UBSan JUCE's own reports are recoverable, so the
# runtime's suppressions file (tools/sanitizers/ubsan.supp) can excuse known
# ones inside JUCE; halt_on_error=1 still stops at any other.
set(_lumivane_juce_san "${LUMIVANE_JUCE_SANITIZE}")
if(_lumivane_juce_san STREQUAL "")
  set(_lumivane_juce_san "${LUMIVANE_SANITIZE}")
endif()
if(LUMIVANE_JUCE_OPTIMIZE)
  separate_arguments(_lumivane_juce_opt UNIX_COMMAND "${LUMIVANE_JUCE_OPTIMIZE}")
endif()

function(lumivane_juce_compile_options target)
  target_compile_options(${target} PRIVATE -w)
  if(_lumivane_juce_san AND NOT _lumivane_juce_san STREQUAL "none")
    target_compile_options(${target} PRIVATE -fsanitize=${_lumivane_juce_san})
    if(_lumivane_juce_san MATCHES "undefined")
      target_compile_options(${target} PRIVATE -fsanitize-recover=undefined)
    endif()
  endif()
  if(_lumivane_juce_opt)
    target_compile_options(${target} PRIVATE ${_lumivane_juce_opt})
  endif()
endfunction()

lumivane_juce_compile_options(lumivane_juce_common)

# juce_audio_processors' own sources, compiled with its SDK headers but
# without the modules it depends on (lumivane_juce_common has those).
get_target_property(_juce_processors_sources juce::juce_audio_processors INTERFACE_SOURCES)

function(lumivane_juce_processors target hosting)
  add_library(${target} STATIC ${_juce_processors_sources})
  target_link_libraries(${target}
    PUBLIC lumivane_juce_common
    PRIVATE juce::juce_vst3_headers juce::juce_lilv_headers juce::juce_ara_headers)
  target_compile_definitions(${target} PUBLIC JUCE_PLUGINHOST_VST3=${hosting})
  lumivane_juce_compile_options(${target})
endfunction()

lumivane_juce_processors(lumivane_juce 0)
lumivane_juce_processors(lumivane_juce_hosting 1)
