# Installs the build into a fresh prefix and builds programs outside the build tree against it, then
# runs them without HCY_INSTALL_DIR:
#   cmake -DBUILD=<build dir> -DSOURCE=<tests/install> -DWORK=<scratch dir> -DCXX=<compiler> -DCC=<compiler>
#         -DFLAGS=<compile and link flags> -DPYTHON=<python> -DHOW=find_package|pkg-config -P outside.cmake
cmake_minimum_required(VERSION 3.25)
separate_arguments(flags UNIX_COMMAND "${FLAGS}")

# run(<command...> [INPUT <file>]): fails the test when the command fails; its output in run_output.
function(run)
  cmake_parse_arguments(R "" "INPUT" "" ${ARGN})
  set(input "")
  if(R_INPUT)
    set(input INPUT_FILE ${R_INPUT})
  endif()
  execute_process(COMMAND ${R_UNPARSED_ARGUMENTS} ${input} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${R_UNPARSED_ARGUMENTS}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

# A host system of its own, made with the installed host console.
set(ENV{HCY_HOST_DIR} ${WORK}/host)
set(ENV{HCY_WINDOWS_DIR} ${WORK}/windows)
file(MAKE_DIRECTORY ${WORK}/windows ${WORK}/files)
unset(ENV{HCY_INSTALL_DIR})
file(WRITE ${WORK}/setup.sql
  "CREATE SCHEMA SHOP\n"
  "CREATE TABLE SHOP/ITEMS (ID INTEGER NOT NULL, NAME CHAR(12), PRICE DECIMAL(7, 2))\n"
  "INSERT INTO SHOP/ITEMS VALUES (1, 'Tea', 3.50), (2, 'Cake', 12.00)\n")
run(${prefix}/bin/hcyhost --dir ${WORK}/host SAMPLE INPUT ${WORK}/setup.sql)
# The installed command, as a user runs it: it finds the installed library and its catalogues itself.
run(${prefix}/bin/hcytransfer download --dir ${WORK}/host --type 3 SAMPLE SHOP/ITEMS ${WORK}/files/items.csv)
file(READ ${WORK}/files/items.csv items)
if(NOT items MATCHES "Tea")
  message(FATAL_ERROR "the installed hcytransfer wrote no rows: ${items}")
endif()

if(HOW STREQUAL "find_package")
  file(GLOB headers ${prefix}/include/hcytfutl/*.h)
  run(${PYTHON} ${SOURCE}/declarations.py ${WORK}/declarations.cpp ${headers})
  run(${CMAKE_COMMAND} -S ${SOURCE}/caller -B ${WORK}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_C_FLAGS=${FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}"
    -DCMAKE_BUILD_TYPE=Debug -DHCY_DECLARATIONS=${WORK}/declarations.cpp)
  run(${CMAKE_COMMAND} --build ${WORK}/build)
  set(caller ${WORK}/build/caller)
  run(${WORK}/build/declarations)
  run(${WORK}/build/c_caller)
else()
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  run(pkg-config --cflags hcytfutl)
  separate_arguments(cflags UNIX_COMMAND "${run_output}")
  run(pkg-config --libs hcytfutl)
  separate_arguments(libs UNIX_COMMAND "${run_output}")
  run(pkg-config --variable=libdir hcytfutl)
  string(STRIP "${run_output}" libdir)
  set(caller ${WORK}/caller)
  run(${CXX} -std=c++20 ${flags} ${cflags} ${SOURCE}/caller/caller.cpp -o ${caller} ${libs} -Wl,-rpath,${libdir})
endif()

run(${caller} ${prefix} ${WORK}/files)
message(STATUS "${run_output}")
