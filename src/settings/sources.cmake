# Sources of src/settings
list(APPEND CORE_SOURCES)
list(APPEND GUI_SOURCES)
