# Compiler settings shared by every target of the project.
add_library(vx_common_cfg INTERFACE)
target_compile_features(vx_common_cfg INTERFACE cxx_std_20)
target_compile_options(vx_common_cfg INTERFACE -Wall -Wextra -pedantic)
target_compile_definitions(vx_common_cfg INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER)

# Sanitizer builds: -DVX_SANITIZE=address,undefined or -DVX_SANITIZE=thread
set(VX_SANITIZE "" CACHE STRING "Comma-separated sanitizers to build with")
if(VX_SANITIZE)
  add_compile_options(-fsanitize=${VX_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${VX_SANITIZE})
endif()

# Rebuilds of the several build folders (dev, sanitizers, benchmarks) share compiled objects.
find_program(VX_CCACHE ccache)
if(VX_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VX_CCACHE})
endif()
