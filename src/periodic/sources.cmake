# Sources of src/periodic
list(APPEND CORE_SOURCES src/periodic/Periodic.h)
list(APPEND GUI_SOURCES)
