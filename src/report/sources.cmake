# Sources of src/report
list(APPEND CORE_SOURCES)
list(APPEND GUI_SOURCES)
