# Sources of src/periodic
list(APPEND CORE_SOURCES src/periodic/Periodic.cpp)
list(APPEND GUI_SOURCES)
