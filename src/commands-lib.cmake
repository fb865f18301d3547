# Native command bodies: session token store, dropped files, saving files. Included by src/CMakeLists.txt (and by
# the tests when the host is not part of the build), so the target is defined once whoever comes first.
if(NOT TARGET norvane_commands)
  pkg_check_modules(NORVANE_COMMANDS_DEPS REQUIRED IMPORTED_TARGET libsecret-1 gtk+-3.0)
  find_package(nlohmann_json REQUIRED)
  add_library(norvane_commands STATIC
    ${CMAKE_CURRENT_LIST_DIR}/credential_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/credential_store_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/credential_store_secret.cpp
    ${CMAKE_CURRENT_LIST_DIR}/token_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_drop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/save_dialog_gtk.cpp)
  target_include_directories(norvane_commands PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(norvane_commands PUBLIC PkgConfig::NORVANE_COMMANDS_DEPS nlohmann_json::nlohmann_json
                        Threads::Threads)
endif()
