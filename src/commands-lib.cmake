# Native command bodies: the session token store, dropped files and saving files.
#   norvane_commands           the bodies, free of GTK: token store, credential-store layer, drop registry, save rule
#   norvane_commands_platform  the system layers: the Secret Service (libsecret) and GTK's file chooser
# src/CMakeLists.txt includes this once norvane_core and norvane_shell exist: the command entries join the core and
# the platform layers join the shell. The tests include it themselves when the host is not part of the build.
if(NOT TARGET norvane_commands)
  pkg_check_modules(NORVANE_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
  pkg_check_modules(NORVANE_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  find_package(nlohmann_json REQUIRED)

  add_library(norvane_commands STATIC
    ${CMAKE_CURRENT_LIST_DIR}/credential_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/credential_store_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/token_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_drop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files.cpp)
  target_include_directories(norvane_commands PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(norvane_commands PUBLIC nlohmann_json::nlohmann_json Threads::Threads)

  add_library(norvane_commands_platform STATIC
    ${CMAKE_CURRENT_LIST_DIR}/credential_store_secret.cpp
    ${CMAKE_CURRENT_LIST_DIR}/save_dialog_gtk.cpp)
  target_link_libraries(norvane_commands_platform PUBLIC norvane_commands PkgConfig::NORVANE_SECRET
                        PkgConfig::NORVANE_GTK)

  if(TARGET norvane_core)
    target_sources(norvane_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/native_commands.cpp)
    target_link_libraries(norvane_core PUBLIC norvane_commands)
  endif()
  if(TARGET norvane_shell)
    target_link_libraries(norvane_shell PUBLIC norvane_commands_platform)
  endif()
endif()
