# The VST3 SDK as a static library target `vst3sdk`.
# By default it is built from the copy Debian ships with juce-modules-source-data;
# VST3_SDK_ROOT points it at another (full) SDK tree.
set(VST3_SDK_ROOT "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK"
    CACHE PATH "Root of the VST3 SDK (holds pluginterfaces/, base/ and public.sdk/)")

if(NOT EXISTS "${VST3_SDK_ROOT}/pluginterfaces/base/funknown.h")
  message(FATAL_ERROR "VST3 SDK not found at ${VST3_SDK_ROOT}: install juce-modules-source-data or set VST3_SDK_ROOT")
endif()

set(_sdk "${VST3_SDK_ROOT}")
set(VST3SDK_SOURCES
  ${_sdk}/base/source/fobject.cpp
  ${_sdk}/base/source/fstring.cpp
  ${_sdk}/base/source/fstreamer.cpp
  ${_sdk}/base/source/fbuffer.cpp
  ${_sdk}/base/source/updatehandler.cpp
  ${_sdk}/base/source/baseiids.cpp
  ${_sdk}/base/thread/source/flock.cpp
  ${_sdk}/pluginterfaces/base/funknown.cpp
  ${_sdk}/pluginterfaces/base/coreiids.cpp
  ${_sdk}/pluginterfaces/base/ustring.cpp
  ${_sdk}/public.sdk/source/common/pluginview.cpp
  ${_sdk}/public.sdk/source/common/memorystream.cpp
  ${_sdk}/public.sdk/source/vst/vstbus.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponent.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${_sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${_sdk}/public.sdk/source/vst/vstparameters.cpp
  ${_sdk}/public.sdk/source/vst/vstinitiids.cpp
)

# Interface ids that the SDK copy leaves undefined: the project's own file,
# built apart at the project's warning level, and linked by the SDK library,
# whose sources refer to them.
add_library(tolmer_sdk_iids STATIC ${CMAKE_CURRENT_LIST_DIR}/../source/sdk/SdkIids.cpp)
set_target_properties(tolmer_sdk_iids PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(tolmer_sdk_iids SYSTEM PRIVATE "${_sdk}")
target_compile_definitions(tolmer_sdk_iids PRIVATE RELEASE=1)
target_link_libraries(tolmer_sdk_iids PRIVATE tolmer_warnings)

add_library(vst3sdk STATIC ${VST3SDK_SOURCES})
# The SDK's own sources are not held to the project's warning level.
target_compile_options(vst3sdk PRIVATE -w)
set_target_properties(vst3sdk PROPERTIES POSITION_INDEPENDENT_CODE ON)
# fdebug.h requires one of these for every build type.
target_compile_definitions(vst3sdk PUBLIC RELEASE=1)
target_include_directories(vst3sdk SYSTEM PUBLIC "${_sdk}")
find_package(Threads REQUIRED)
target_link_libraries(vst3sdk PUBLIC Threads::Threads tolmer_sdk_iids)

# Host-side classes, used only by the in-tree test host.
add_library(vst3sdk_hosting STATIC
  ${_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp
  ${_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp
)
target_compile_options(vst3sdk_hosting PRIVATE -w)
set_target_properties(vst3sdk_hosting PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(vst3sdk_hosting PUBLIC vst3sdk)
