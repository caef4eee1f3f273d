# One static library holds every JUCE module this project uses, compiled once.
# The plug-in, the tests, the tools and the benchmark all link it, so a second
# executable never recompiles JUCE. Its usage requirements (include path and
# the JUCE_* definitions) are public, so every dependent sees the same
# configuration the modules were compiled with.

set(LUMIVANE_JUCE_MODULES
  juce_core
  juce_events
  juce_data_structures
  juce_audio_basics
  juce_audio_formats
  juce_audio_processors
  juce_graphics
  juce_gui_basics
  juce_gui_extra)

add_library(lumivane_juce STATIC)
foreach(m IN LISTS LUMIVANE_JUCE_MODULES)
  target_link_libraries(lumivane_juce PRIVATE juce::${m})
  target_compile_definitions(lumivane_juce PUBLIC JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()

get_target_property(_juce_core_inc juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(lumivane_juce SYSTEM PUBLIC ${_juce_core_inc})

target_compile_definitions(lumivane_juce PUBLIC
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
  JUCE_PLUGINHOST_VST3=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Debian's JUCE uses the system's libpng and libjpeg; curl serves the HTTP
# requests.
target_link_libraries(lumivane_juce PUBLIC
  juce::pkgconfig_JUCE_CURL_LINUX_DEPS
  juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# JUCE's sources dominate a clean build; they are compiled quietly, and at
# the optimisation LUMIVANE_JUCE_OPTIMIZE asks for when it is set (later -O
# flags win over the build type's).
target_compile_options(lumivane_juce PRIVATE -w)
# In a sanitizer build JUCE's sources get LUMIVANE_JUCE_SANITIZE (empty: the
# same list as ours). Under UBSan JUCE's own reports are recoverable, so the
# runtime's suppressions file (tools/sanitizers/ubsan.supp) can excuse known
# ones inside JUCE; halt_on_error=1 still stops at any other.
set(_lumivane_juce_san "${LUMIVANE_JUCE_SANITIZE}")
if(_lumivane_juce_san STREQUAL "")
  set(_lumivane_juce_san "${LUMIVANE_SANITIZE}")
endif()
if(_lumivane_juce_san AND NOT _lumivane_juce_san STREQUAL "none")
  target_compile_options(lumivane_juce PRIVATE -fsanitize=${_lumivane_juce_san})
  if(_lumivane_juce_san MATCHES "undefined")
    target_compile_options(lumivane_juce PRIVATE -fsanitize-recover=undefined)
  endif()
endif()
if(LUMIVANE_JUCE_OPTIMIZE)
  separate_arguments(_lumivane_juce_opt UNIX_COMMAND "${LUMIVANE_JUCE_OPTIMIZE}")
  target_compile_options(lumivane_juce PRIVATE ${_lumivane_juce_opt})
endif()
