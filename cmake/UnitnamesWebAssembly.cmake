# The WebAssembly builds (tools/build-wasm), from the same sources as the
# native program, for Node and the browser:
#
#   unitnames.js       the program under Node (npx unitnames): the files are
#                      Node's own (NODERAWFS), and js/program.js runs it in a
#                      worker thread;
#   unitnames-core.js  the same program over an in-memory file system, in a
#                      browser or under Node: js/call-worker.js writes the map
#                      into it for each call of the API;
#   unitnames.wasm     the code of both, the same for either.
#
# Both are emscripten factories (MODULARIZE) whose main runs when asked.
# Out of memory is a C++ exception like any other (-fwasm-exceptions, set
# for every file), memory grows to the 4 GB that 32-bit WebAssembly has, and
# nothing is compiled from strings at run time, so that a page can forbid it.
# The module's entry beside main (app/module_entry_emscripten.cc).
set(unitnames_wasm_exports _main _unitnames_map_path _unitnames_export _unitnames_records
  _unitnames_records_size _unitnames_translations_path _unitnames_new_map_path _unitnames_apply)
list(JOIN unitnames_wasm_exports "," unitnames_wasm_exports)
set(unitnames_wasm_link_options
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sDYNAMIC_EXECUTION=0
  -sMODULARIZE=1 -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=callMain,ccall,FS
  -sEXPORTED_FUNCTIONS=${unitnames_wasm_exports}
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/js/wasm-pre.js")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/js/wasm-pre.js")

target_link_options(unitnames PRIVATE ${unitnames_wasm_link_options}
  -sNODERAWFS=1 -sENVIRONMENT=node -sEXPORT_NAME=createUnitnamesProgram)

add_executable(unitnames_core app/main.cc)
target_link_libraries(unitnames_core PRIVATE unitnames_app)
target_compile_definitions(unitnames_core PRIVATE UNITNAMES_VERSION="${PROJECT_VERSION}")
set_target_properties(unitnames_core PROPERTIES OUTPUT_NAME unitnames-core)
target_link_options(unitnames_core PRIVATE ${unitnames_wasm_link_options}
  -sENVIRONMENT=web,worker,node -sEXPORT_NAME=createUnitnames)
# Both are linked again when the JavaScript put before their loader changes.
set_property(TARGET unitnames unitnames_core APPEND PROPERTY LINK_DEPENDS
  "${PROJECT_SOURCE_DIR}/js/wasm-pre.js")

# The npm package, unpacked, in package/ (tools/build-wasm packs it): the
# module and its worker scripts from js/, the program for npx, both
# factories and their .wasm, the package's own tests (npm test runs
# js/test/api.test.mjs, on maps that js/test/tiny-map.mjs writes), README
# and the licence notices of everything compiled into the .wasm: the
# libraries of tools/build-stormlib, and emscripten's runtime (musl,
# libc++, libc++abi, compiler-rt), whose licences Debian's copyright file
# of emscripten gives.
set(package "${CMAKE_CURRENT_BINARY_DIR}/package")
include(UnitnamesLibraryNotices)
unitnames_library_notices("${package}/licenses" unitnames.wasm)
set(emscripten_copyright /usr/share/doc/emscripten/copyright)
set(musl_copyright "${EMSCRIPTEN_ROOT_PATH}/system/lib/libc/musl/COPYRIGHT")
foreach(notice IN ITEMS "${emscripten_copyright}" "${musl_copyright}")
  if(NOT EXISTS "${notice}")
    message(FATAL_ERROR "${notice} is missing: the package needs emscripten's notices")
  endif()
endforeach()
configure_file("${emscripten_copyright}" "${package}/licenses/emscripten.txt" COPYONLY)
configure_file("${musl_copyright}" "${package}/licenses/musl.txt" COPYONLY)
configure_file(js/package.json.in "${package}/package.json" @ONLY)
configure_file(js/README.md "${package}/README.md" COPYONLY)
configure_file(LICENSE "${package}/LICENSE" COPYONLY)

set(package_scripts index.mjs index.d.mts guard.mjs program.mjs program-worker.js call-worker.js
  worker-guard.js test/api.test.mjs test/tiny-map.mjs)
set(package_outputs)
foreach(script IN LISTS package_scripts)
  add_custom_command(OUTPUT "${package}/${script}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/js/${script}" "${package}/${script}"
    DEPENDS "${PROJECT_SOURCE_DIR}/js/${script}")
  list(APPEND package_outputs "${package}/${script}")
endforeach()
add_custom_command(OUTPUT "${package}/unitnames.js" "${package}/unitnames-core.js"
    "${package}/unitnames.wasm"
  COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:unitnames>" "${package}/unitnames.js"
  COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:unitnames_core>" "${package}/unitnames-core.js"
  # Both factories were linked from the same code into the same module.
  COMMAND "${CMAKE_COMMAND}" -E compare_files "$<TARGET_FILE_DIR:unitnames>/unitnames.wasm"
    "$<TARGET_FILE_DIR:unitnames_core>/unitnames-core.wasm"
  COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE_DIR:unitnames>/unitnames.wasm"
    "${package}/unitnames.wasm"
  DEPENDS unitnames unitnames_core)
list(APPEND package_outputs "${package}/unitnames.js" "${package}/unitnames-core.js"
  "${package}/unitnames.wasm")
add_custom_target(unitnames_wasm_package DEPENDS ${package_outputs})
