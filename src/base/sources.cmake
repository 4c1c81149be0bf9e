# Sources of src/base: the seams every subsystem may use (clock, modal UI,
# the program's error type, window data), and the form builder of the windows
list(APPEND CORE_SOURCES
  src/base/AppError.cpp
  src/base/Clock.cpp
  src/base/ModalUi.h
  src/base/ViewData.cpp
)
list(APPEND GUI_SOURCES
  src/base/FormBuilder.cpp
)
