# Sources of src/link
list(APPEND CORE_SOURCES)
list(APPEND GUI_SOURCES)
