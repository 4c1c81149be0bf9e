# Sources of src/app
list(APPEND CORE_SOURCES
  src/app/AppError.cpp
  src/app/Clock.cpp
)
list(APPEND GUI_SOURCES)
