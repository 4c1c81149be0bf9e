# Sources of src/link
list(APPEND CORE_SOURCES
  src/link/PortDevice.h
  src/link/QtPortDevice.cpp
  src/link/PortNames.cpp
  src/link/SerialLink.cpp
  src/link/MeasurementCycle.h
)
list(APPEND GUI_SOURCES)
