# Sources of src/periodic
list(APPEND CORE_SOURCES)
list(APPEND GUI_SOURCES)
