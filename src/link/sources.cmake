# Sources of src/link
list(APPEND CORE_SOURCES
  src/link/PortDevice.h
  src/link/QtPortDevice.cpp
  src/link/PortNames.cpp
  src/link/SerialLink.cpp
  src/link/MeasurementCycle.cpp
  src/link/MeasurementRecord.h
  src/link/Frames.cpp
  src/link/ReceiveBuffer.cpp
  src/link/ValueText.cpp
)
list(APPEND GUI_SOURCES)
# Device search and connection check (the settings dialog's connection group)
list(APPEND CORE_SOURCES src/link/DeviceSearch.cpp)
