# Builds the page into the program: bundles ui/src/main.js with esbuild into one main.js,
# compresses the seven packaged files with brotli and compiles them into dv_assets as the
# table that assets::packaged_assets() returns. Included from src/CMakeLists.txt right after
# dv_assets is declared, so the generated source belongs to that directory.
set(DRAVOLINT_UI_DIR "${PROJECT_SOURCE_DIR}/ui" CACHE PATH "Folder of the page packaged into the program")
find_program(DRAVOLINT_ESBUILD esbuild REQUIRED)
find_program(DRAVOLINT_BROTLI brotli REQUIRED)

set(_page_out "${CMAKE_CURRENT_BINARY_DIR}/packaged_page")
set(_page_entries "")
set(_page_depends "")

# The script: bundled from its modules when ui/src/main.js exists, else taken as it is.
if(EXISTS "${DRAVOLINT_UI_DIR}/src/main.js")
  file(GLOB_RECURSE _page_modules CONFIGURE_DEPENDS "${DRAVOLINT_UI_DIR}/src/*.js")
  add_custom_command(
    OUTPUT "${_page_out}/main.js"
    COMMAND "${DRAVOLINT_ESBUILD}" "${DRAVOLINT_UI_DIR}/src/main.js" --bundle --format=esm
            --target=es2020 --log-level=warning "--outfile=${_page_out}/main.js"
    DEPENDS ${_page_modules}
    COMMENT "Bundling the page script"
    VERBATIM)
  list(APPEND _page_entries "main.js=${_page_out}/main.js")
  list(APPEND _page_depends "${_page_out}/main.js")
elseif(EXISTS "${DRAVOLINT_UI_DIR}/main.js")
  list(APPEND _page_entries "main.js=${DRAVOLINT_UI_DIR}/main.js")
  list(APPEND _page_depends "${DRAVOLINT_UI_DIR}/main.js")
endif()

# The folders are watched so that a file added later brings the table up to date.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DRAVOLINT_UI_DIR}" "${DRAVOLINT_UI_DIR}/fonts")
if(EXISTS "${DRAVOLINT_UI_DIR}/src")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DRAVOLINT_UI_DIR}/src")
endif()
foreach(_file index.html styles.css logo-tile.svg fonts/montserrat-600-latin.woff2
        fonts/montserrat-800-latin.woff2 fonts/OFL.txt)
  if(EXISTS "${DRAVOLINT_UI_DIR}/${_file}")
    list(APPEND _page_entries "${_file}=${DRAVOLINT_UI_DIR}/${_file}")
    list(APPEND _page_depends "${DRAVOLINT_UI_DIR}/${_file}")
  else()
    message(WARNING "The packaged page lacks ${_file}; the program will be built without it")
  endif()
endforeach()

string(REPLACE ";" "|" _page_entry_arg "${_page_entries}")
add_custom_command(
  OUTPUT "${_page_out}/packaged_assets.cpp"
  COMMAND "${CMAKE_COMMAND}" "-DBROTLI=${DRAVOLINT_BROTLI}" "-DENTRIES=${_page_entry_arg}"
          "-DOUTPUT=${_page_out}/packaged_assets.cpp"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/assets/embed_assets.cmake"
  DEPENDS ${_page_depends} "${CMAKE_CURRENT_SOURCE_DIR}/assets/embed_assets.cmake"
  COMMENT "Compressing the packaged page"
  VERBATIM)
target_sources(dv_assets PRIVATE "${_page_out}/packaged_assets.cpp")
