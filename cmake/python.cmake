# The Python that draws the resources and checks them: the first python3 on
# the path whose Pillow loads (a Python of one's own may come first on the path
# without it). -DPython3_EXECUTABLE=... chooses one by hand.
function(tarnwell_python_has_pillow result candidate)
  execute_process(COMMAND ${candidate} -c "import PIL" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(NOT Python3_EXECUTABLE)
  find_program(Python3_EXECUTABLE NAMES python3 NAMES_PER_DIR VALIDATOR tarnwell_python_has_pillow)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
tarnwell_python_has_pillow(TARNWELL_PYTHON_HAS_PILLOW ${Python3_EXECUTABLE})
if(NOT TARNWELL_PYTHON_HAS_PILLOW)
  message(FATAL_ERROR "${Python3_EXECUTABLE} has no Pillow, which draws the program's pictures: "
    "install python3-pil (Debian) or set -DPython3_EXECUTABLE to a Python that has it")
endif()
