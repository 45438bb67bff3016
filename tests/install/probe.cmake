# declarations.py over a header of every form of declaration: the program it writes refers to each
# declared function (a private one through the inline function that calls it).
#   cmake -DPYTHON=<python> -DCXX=<compiler> -DNM=<nm> -DSOURCE=<tests/install> -DWORK=<scratch dir> -P probe.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PYTHON} ${SOURCE}/declarations.py ${WORK}/probe.cpp ${SOURCE}/probe/hcytfutl/probe.h
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CXX} -std=c++20 -I${SOURCE}/probe -I${SOURCE}/../../include -c ${WORK}/probe.cpp
  -o ${WORK}/probe.o COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${NM} -uC ${WORK}/probe.o OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)
foreach(wanted
    "probeFree" "probeOverload(int)" "probeOverload(std::basic_string_view" "probeNoReturn(std::"
    "inSpace" "ProbeBase::ProbeBase()" "ProbeBase::ProbeBase(int, std::basic_string_view"
    "ProbeBase::~ProbeBase()" "ProbeBase::Count() const" "ProbeBase::Make()" "ProbeBase::operator==("
    "ProbeBase::Helper() const" "ProbeBase::Guarded(int)" "typeinfo for ProbeBase"
    "ProbeRecord::ProbeRecord()" "ProbeRecord::~ProbeRecord()" "ProbeRecord::Run(int)" "ProbeRecord::operator=(")
  string(FIND "${undefined}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the written program does not refer to ${wanted}:\n${undefined}")
  endif()
endforeach()
