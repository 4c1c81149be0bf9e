# Sources of src/app
list(APPEND CORE_SOURCES
  src/app/About.cpp
  src/app/AppError.cpp
  src/app/Clock.cpp
  src/app/ModalUi.h
  src/app/MainView.cpp
  src/app/MainModel.cpp
)
list(APPEND GUI_SOURCES
  src/app/Application.cpp
  src/app/WidgetModalUi.cpp
  src/app/MainWindow.cpp
  src/app/FormBuilder.cpp
)
